# Generator tests (gerador), included from CMakeLists.txt: the label loop and screen updates, box
# numbering, cancellation and second copies.
zepra_add_test(NAME labels_gerador_test GUI
  SOURCES gerador_loop_test.cpp numero_caixa_test.cpp cancelamento_test.cpp
          gerador_support.cpp gerador_support.h labels_test_support.cpp labels_test_support.h tela_widgets.cpp
  LIBS zepra_labels zepra_ui zepra_schema zepra_printer_emulator)
