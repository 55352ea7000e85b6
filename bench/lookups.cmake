# Lookup dialogs over 200,000 rows: open to first paint, search, title-click sort.
find_package(benchmark REQUIRED)
add_executable(bench_lookups ${CMAKE_CURRENT_LIST_DIR}/lookups_bench.cpp)
target_link_libraries(bench_lookups PRIVATE zepra_ui zepra_oracle benchmark::benchmark Qt6::Test)
