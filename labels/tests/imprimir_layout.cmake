# Generator tests (imprimir_layout), included from CMakeLists.txt.
zepra_add_test(NAME labels_imprimir_layout_test GUI
  SOURCES imprimir_layout_test.cpp ${_support}
  LIBS zepra_labels zepra_schema zepra_print_testkit)
