# The supply label screen's worker: 10,000 labels to a file port, template and field layouts.
find_package(benchmark REQUIRED)
add_executable(bench_supply_labels ${CMAKE_CURRENT_LIST_DIR}/bench_supply_labels.cpp)
target_link_libraries(bench_supply_labels PRIVATE zepra_supply zepra_bench_support benchmark::benchmark)
