# Generator tests (validacao), included from CMakeLists.txt.
