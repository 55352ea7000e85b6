# Generator tests (validacao), included from CMakeLists.txt.
zepra_add_test(NAME labels_validacao_test GUI
  SOURCES validar_testeira_test.cpp validacao_support.h ${_support}
  LIBS zepra_labels zepra_schema)
zepra_add_test(NAME labels_rastreio_test GUI
  SOURCES rastreio_test.cpp validacao_support.h ${_support}
  LIBS zepra_labels zepra_schema)
