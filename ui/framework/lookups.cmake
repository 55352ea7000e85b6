# Lookup dialogs: sources and tests added to zepra_ui.
target_sources(zepra_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/query_model.h ${CMAKE_CURRENT_LIST_DIR}/query_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobalComum.h ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobalComum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobal.h ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobal2.h ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobal2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobal5.h ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobal5.cpp
  ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobal5Report.h ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobal5Report.cpp
)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/lookups_test.cpp)
  zepra_add_test(NAME ui_lookups_test GUI
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/lookup_fixture.h
      ${CMAKE_CURRENT_LIST_DIR}/tests/lookup_fixture.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/lookups_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/pesquisa_global_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/pesquisa_report_test.cpp
    LIBS zepra_ui zepra_oracle Qt6::Test)
endif()
