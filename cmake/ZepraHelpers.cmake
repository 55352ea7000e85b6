# zepra_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [GUI] [LABELS l1 l2] [TIMEOUT s])
# One GoogleTest executable per call, registered with CTest. GUI tests get the offscreen Qt platform
# and the shared main of testing/ that creates the QApplication.
function(zepra_add_test)
  if(NOT ZEPRA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} zepra_testing GTest::gtest)
  if(T_GUI)
    target_compile_definitions(${T_NAME} PRIVATE ZEPRA_TEST_GUI=1)
  endif()
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZEPRA_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZEPRA_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()
