# SQL side of the engine: tokenizer, parser, emitter, Oracle functions. Included by platform/oracle/CMakeLists.txt.
set(ZEPRA_ORACLE_SQL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tokenizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/oracle_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/number_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/date_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions.cpp
)
set(ZEPRA_ORACLE_SQL_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/../tests/sql_test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tests/sql_tokenizer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tests/sql_translator_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tests/sql_functions_test.cpp
)

# Fuzz targets of the translator and of the format models (clang, -DZEPRA_BUILD_FUZZ=ON).
if(ZEPRA_BUILD_FUZZ)
  add_executable(fuzz_translator ${CMAKE_CURRENT_LIST_DIR}/../fuzz/fuzz_translator.cpp)
  target_link_libraries(fuzz_translator PRIVATE zepra_oracle SQLite::SQLite3)
  target_compile_options(fuzz_translator PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_translator PRIVATE -fsanitize=fuzzer,address,undefined)
  add_executable(fuzz_format_models ${CMAKE_CURRENT_LIST_DIR}/../fuzz/fuzz_format_models.cpp)
  target_link_libraries(fuzz_format_models PRIVATE zepra_oracle)
  target_compile_options(fuzz_format_models PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_format_models PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
