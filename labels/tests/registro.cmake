# Generator tests (registro), included from CMakeLists.txt: lot registration, slaughter lots and shelves.
set(_registro registro_support.cpp registro_support.h gerador_support.cpp gerador_support.h
  labels_test_support.cpp labels_test_support.h)
zepra_add_test(NAME labels_registrar_lote_test GUI
  SOURCES registrar_lote_test.cpp ${_registro}
  LIBS zepra_labels zepra_schema)
zepra_add_test(NAME labels_lote_abate_test GUI
  SOURCES lote_abate_test.cpp ${_registro}
  LIBS zepra_labels zepra_schema)
