# Generator tests (imprimir_layout), included from CMakeLists.txt.
