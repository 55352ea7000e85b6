// A 10,000-label material run of the supply label screen through its worker to a file port, with
// the gauge and status panels updated per label: the template layout (company 1) and the field
// layout (company 2) of the demo data. Reports labels per second, the process's processor time per
// label (all its threads: a figure a busy machine does not inflate as it does the wall clock) and its
// peak memory; the 100,000-label runs come last and show that memory does not grow with the number of
// labels.

#include "bench/bench_support.h"
#include "features/supply_labels/U_EtiquetaCodigoBarraSuprimentos.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

void preparar() {
    benchsupport::abrirBanco(true);
    QDir::setCurrent(benchsupport::pasta());
}

// Answers Yes to the confirmation as soon as it shows.
void confirmar() {
    auto* t = new QTimer;
    t->setInterval(1);
    QObject::connect(t, &QTimer::timeout, t, [t] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            t->stop();
            t->deleteLater();
            box->button(QMessageBox::Yes)->click();
        }
    });
    t->start();
}

// Processor time of the whole process so far, user and system, in microseconds.
double cpuProcessoUs() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    return us(uso.ru_utime) + us(uso.ru_stime);
}

void rodada(benchmark::State& state, const QString& empresa) {
    preparar();
    const int etiquetas = static_cast<int>(state.range(0));
    double cpuUs = 0;
    for (auto _ : state) {
        const double cpuAntes = cpuProcessoUs();
        supply::TF_EtiquetaCodigoBarraSuprimentos tela;
        tela.show();
        tela.EdEmpresa->setText(empresa);
        tela.chNotaEntrada->setChecked(false);
        tela.chMaterial->setChecked(true);
        tela.EdMaterial->setText(QStringLiteral("5002"));
        tela.ed_quantidade->setValue(etiquetas);
        tela.ComboBox1->setEditText(benchsupport::pasta() + QStringLiteral("/porta.prn"));
        confirmar();
        tela.b_executa->click();
        if (!tela.worker()) {
            state.SkipWithError("the run did not start");
            return;
        }
        tela.worker()->waitFor();
        if (tela.worker()->cont != etiquetas) {
            state.SkipWithError("not every label was printed");
            return;
        }
        cpuUs += cpuProcessoUs() - cpuAntes;
    }
    state.counters["labels_per_s"] =
        benchmark::Counter(static_cast<double>(etiquetas) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["cpu_us_per_label"] = cpuUs / (static_cast<double>(etiquetas) * static_cast<double>(state.iterations()));
    state.counters["peak_MB"] = benchsupport::picoMemoriaMB();
}

void BM_SupplyRun_Template(benchmark::State& state) { rodada(state, QStringLiteral("1")); }
void BM_SupplyRun_Fields(benchmark::State& state) { rodada(state, QStringLiteral("2")); }

BENCHMARK(BM_SupplyRun_Template)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SupplyRun_Fields)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SupplyRun_Template)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SupplyRun_Fields)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchsupport::fecharBanco();
    return 0;
}
