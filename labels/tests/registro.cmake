# Generator tests (registro), included from CMakeLists.txt.
