// The ZPL renderer: one 100 x 150 mm box label at 8 dots/mm (800 x 1200 dots) with text lines, a
// Code 128 and a QR code, from bytes to the finished image.
//
//   build/bin/bench_zpl --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include "labels/zpl/zpl.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const QByteArray kLabel =
    "^XA^CI28^PW800^LL1200\n"
    "^FO40,40^A0N,50,50^FDPicanha bovina resfriada^FS\n"
    "^FO40,110^A0N,34,34^FDProdu\xc3\xa7\xc3\xa3o: 15/12/2025   Validade: 14/01/2026^FS\n"
    "^FO40,160^A0N,80,80^FD12,345 Kg^FS\n"
    "^FO40,260^A0N,30,30^FB720,3,5,L,0^FDEmbalado a v\xc3\xa1\x63uo. Manter refrigerado entre 0 e 4 graus. "
    "Lote L1234 do abate de 14/12/2025.^FS\n"
    "^FO40,420^BY3^BCN,160,Y,N,N^FD>;>80107891234567895310300123415251231>810L1234^FS\n"
    "^FO40,700^BQN,2,8^FDQA,https://zepra.example/rastreio/L1234/000123456^FS\n"
    "^FO420,700^GB340,340,4^FS\n"
    "^XZ\n";

void BM_RenderBoxLabel(benchmark::State& state) {
    zpl::RenderOptions options;
    options.dpmm = 8;
    for (auto _ : state) {
        zpl::RenderResult r = zpl::render(kLabel, options);
        if (r.labels.size() != 1 || !r.ok()) state.SkipWithError("label not rendered");
        benchmark::DoNotOptimize(r.labels.front().image.constBits());
    }
}
BENCHMARK(BM_RenderBoxLabel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
