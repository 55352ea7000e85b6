// Printer ports: how fast labels leave.
//
//   build/bin/bench_ports
//
// BM_NetworkPortWriter      the network port writer alone: 10,000 labels to a printer emulated on
//                           loopback, on one connection (labels/s in the counters), until the printer
//                           has acknowledged every byte.
// BM_NetworkPrintRun        the same 10,000 labels through a print run (port writer routine, status
//                           asked before the first label and at the close, the outcome of each label).
// BM_SpoolerRunOneJob       a 200-label run to a spooler queue: one job, followed until it printed.
// BM_SpoolerJobPerLabel     the same 200 labels as one raw job each, sent and not followed (the way
//                           of one job per label), on the same cupsd in the same benchmark run.

#include "labels/saida_execucao.h"
#include "labels/saida_impressora.h"
#include "platform/print/network_port.h"
#include "platform/print/spooler.h"
#include "platform/print/tests/cupsd_harness.h"
#include "testing/printer_emulator.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kEtiquetasRede = 10000;
constexpr int kEtiquetasSpool = 200;

QString zpl(int i) {
    return QStringLiteral("^XA^CI28^PW800^FO40,30^A0N,40,40^FDMaterial %1^FS^FO40,140^BY3^BCN,120,Y,N,N^FD%1^FS^XZ")
        .arg(i, 6, 10, QLatin1Char('0'));
}

std::vector<QByteArray> etiquetasRede() {
    std::vector<QByteArray> v;
    v.reserve(kEtiquetasRede);
    for (int i = 1; i <= kEtiquetasRede; ++i) v.push_back(zpl(i).toUtf8() + "\r\n");
    return v;
}

zepra::PrinterTimeouts limites() {
    zepra::PrinterTimeouts l;
    l.statusIntervalMs = 60000;
    return l;
}

void BM_NetworkPortWriter(benchmark::State& state) {
    ztest::PrinterEmulator::Options o;
    o.keepBytes = false;
    ztest::PrinterEmulator impressora(o);
    const std::vector<QByteArray> etiquetas = etiquetasRede();
    print::NetworkPort porta(*print::parseNetworkAddress(impressora.address()));
    if (!porta.connect()) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    for (auto _ : state) {
        for (const QByteArray& e : etiquetas) {
            if (!porta.send(e)) state.SkipWithError("send failed");
        }
        if (!porta.drain()) state.SkipWithError("the printer did not take every byte");
    }
    state.SetItemsProcessed(state.iterations() * kEtiquetasRede);
    state.counters["labels_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kEtiquetasRede), benchmark::Counter::kIsRate);
    state.counters["connections"] = impressora.connectionCount();
}
BENCHMARK(BM_NetworkPortWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NetworkPrintRun(benchmark::State& state) {
    ztest::PrinterEmulator::Options o;
    o.keepBytes = false;
    ztest::PrinterEmulator impressora(o);
    const QString porta = impressora.address();
    std::vector<QString> textos;
    for (int i = 1; i <= kEtiquetasRede; ++i) textos.push_back(zpl(i));
    for (auto _ : state) {
        labels::ExecucaoImpressao execucao(limites());
        labels::EscopoImpressao escopo(execucao);
        for (const QString& t : textos) labels::EnviarPortaImpressora(t, porta);
        if (escopo.fechar().enviadas != kEtiquetasRede) state.SkipWithError("labels not confirmed");
    }
    state.counters["labels_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kEtiquetasRede), benchmark::Counter::kIsRate);
    state.counters["connections_per_run"] =
        static_cast<double>(impressora.connectionCount()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NetworkPrintRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// A cupsd of the benchmark with a raw queue printing to a listener of this process.
struct Spooler {
    print::testing::Cupsd cupsd;
    std::unique_ptr<print::testing::RawPrinterListener> ouvinte;
    QString porque;
    bool pronto = false;
    Spooler() {
        if (!cupsd.start(&porque)) return;
        ouvinte = std::make_unique<print::testing::RawPrinterListener>();
        pronto = cupsd.addRawQueue(QStringLiteral("BENCH_Q"), QStringLiteral("socket://127.0.0.1:%1").arg(ouvinte->port()), &porque);
    }
};

Spooler& spooler() {
    static Spooler s;
    return s;
}

void BM_SpoolerRunOneJob(benchmark::State& state) {
    Spooler& s = spooler();
    if (!s.pronto) {
        state.SkipWithError(s.porque.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        labels::ExecucaoImpressao execucao(limites());
        labels::EscopoImpressao escopo(execucao);
        for (int i = 1; i <= kEtiquetasSpool; ++i) labels::EnviarPortaImpressora(zpl(i), QStringLiteral("cups:BENCH_Q"));
        if (escopo.fechar().enviadas != kEtiquetasSpool) state.SkipWithError("the job did not print");
    }
    state.counters["jobs_per_run"] = 1;
    state.counters["labels_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kEtiquetasSpool), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpoolerRunOneJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SpoolerJobPerLabel(benchmark::State& state) {
    Spooler& s = spooler();
    if (!s.pronto) {
        state.SkipWithError(s.porque.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        for (int i = 1; i <= kEtiquetasSpool; ++i) {
            if (!print::printRaw(QStringLiteral("BENCH_Q"), QStringLiteral("Spooler Document Name"), zpl(i).toUtf8()).ok()) {
                state.SkipWithError("a job was refused");
            }
        }
    }
    state.counters["jobs_per_run"] = kEtiquetasSpool;
    state.counters["labels_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kEtiquetasSpool), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpoolerJobPerLabel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
