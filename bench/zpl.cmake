# The ZPL renderer: one 100 x 150 mm label (text, a Code 128, a QR) at 8 dots/mm.
find_package(benchmark REQUIRED)
add_executable(bench_zpl ${CMAKE_CURRENT_LIST_DIR}/zpl_bench.cpp)
target_link_libraries(bench_zpl PRIVATE zepra_zpl benchmark::benchmark Qt6::Gui)
set_target_properties(bench_zpl PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
