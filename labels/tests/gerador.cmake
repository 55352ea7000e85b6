# Generator tests (gerador), included from CMakeLists.txt.
