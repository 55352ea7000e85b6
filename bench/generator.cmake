# The label generator: full production boxes (validated, registered, printed) on one order item beside
# a plain C pipeline over SQLite as their anchor; jobs and single renderings without registration.
find_package(benchmark REQUIRED)
find_package(SQLite3 REQUIRED)
add_executable(bench_generator ${CMAKE_CURRENT_LIST_DIR}/bench_generator.cpp)
target_link_libraries(bench_generator PRIVATE zepra_labels zepra_ui zepra_bench_support benchmark::benchmark SQLite::SQLite3)
