# Printer ports: the network port writer alone to a printer emulated on loopback (10,000 labels on one
# connection), the same through a print run, and a 200-label spooler run as one job against one job
# per label, on a cupsd started by the benchmark.
find_package(benchmark REQUIRED)
add_executable(bench_ports ${CMAKE_CURRENT_LIST_DIR}/bench_ports.cpp)
target_link_libraries(bench_ports PRIVATE zepra_labels zepra_print_testkit zepra_printer_emulator benchmark::benchmark)
