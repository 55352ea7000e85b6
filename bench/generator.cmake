# The label generator: jobs of 10,000 and 50,000 labels through the worker's loop, and one label's
# rendering alone, for a template and a field layout to a file port.
find_package(benchmark REQUIRED)
add_executable(bench_generator ${CMAKE_CURRENT_LIST_DIR}/bench_generator.cpp)
target_link_libraries(bench_generator PRIVATE zepra_labels zepra_bench_support benchmark::benchmark)
