# The engine's full path (cache, bind, execute, fetch) against raw SQLite prepared statements.
find_package(benchmark REQUIRED)
add_executable(bench_engine ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
target_link_libraries(bench_engine PRIVATE zepra_oracle SQLite::SQLite3 benchmark::benchmark)
set_target_properties(bench_engine PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
