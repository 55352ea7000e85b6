# Tests of the supply label screen, included from the folder's CMakeLists.txt.
set(_supply_support tests/supply_test_support.cpp tests/supply_test_support.h)
zepra_add_test(NAME supply_screen_test GUI
  SOURCES tests/supply_screen_test.cpp ${_supply_support}
  LIBS zepra_supply zepra_schema Qt6::Test)
zepra_add_test(NAME supply_monta_sql_test GUI
  SOURCES tests/monta_sql_test.cpp ${_supply_support}
  LIBS zepra_supply zepra_schema Qt6::Test)

# The real plug-in loaded by zepra-host, the screen driven by host scripts on a new demo database.
if(ZEPRA_BUILD_TESTS)
  foreach(_script nota_quantidade_zero:etiquetas_teste.prn material_campos:etiquetas_campos.txt)
    string(REPLACE ":" ";" _parts ${_script})
    list(GET _parts 0 _name)
    list(GET _parts 1 _port)
    add_test(NAME supply_host_${_name}
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/run_host_script.sh ${PROJECT_BINARY_DIR}/bin/zepra-host
              ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/${_name}.txt ${_port})
    set_tests_properties(supply_host_${_name} PROPERTIES TIMEOUT 120)
  endforeach()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/conferencia.cmake)
