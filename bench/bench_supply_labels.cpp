// A 10,000-label material run of the supply label screen through its worker to a file port, with
// the gauge and status panels updated per label: the template layout (company 1) and the field
// layout (company 2) of the demo data. Reports labels per second, the process's processor time per
// label (all its threads: a figure a busy machine does not inflate as it does the wall clock) and its
// peak memory; the 100,000-label runs come last and show that memory does not grow with the number of
// labels.
// The preview of a 1,000-label selection: the time to its first label shown.

#include "bench/bench_support.h"
#include "features/supply_labels/U_EtiquetaCodigoBarraSuprimentos.h"
#include "features/supply_labels/U_VisualizaEtiquetas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <chrono>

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

// The screen shown with material 5002 of `empresa`, `etiquetas` labels, to a file port.
void selecionar(supply::TF_EtiquetaCodigoBarraSuprimentos& tela, const QString& empresa, int etiquetas) {
    tela.show();
    tela.EdEmpresa->setText(empresa);
    tela.chNotaEntrada->setChecked(false);
    tela.chMaterial->setChecked(true);
    tela.EdMaterial->setText(QStringLiteral("5002"));
    tela.ed_quantidade->setValue(etiquetas);
    tela.ComboBox1->setEditText(benchsupport::pasta() + QStringLiteral("/porta.prn"));
}

void rodada(benchmark::State& state, const QString& empresa) {
    preparar();
    const int etiquetas = static_cast<int>(state.range(0));
    double cpuUs = 0;
    for (auto _ : state) {
        const double cpuAntes = cpuProcessoUs();
        supply::TF_EtiquetaCodigoBarraSuprimentos tela;
        selecionar(tela, empresa, etiquetas);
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

// "Visualizar" on a selection of `range(0)` labels: from the click to the preview shown with its
// first label built and drawn (the template at 8 dots/mm, or the field layout's lines).
void previa(benchmark::State& state, const QString& empresa) {
    preparar();
    const int etiquetas = static_cast<int>(state.range(0));
    supply::TF_EtiquetaCodigoBarraSuprimentos tela;
    selecionar(tela, empresa, etiquetas);
    for (auto _ : state) {
        using Relogio = std::chrono::steady_clock;
        const Relogio::time_point inicio = Relogio::now();
        Relogio::time_point mostrada{};
        QString pagina;
        auto* t = new QTimer;
        t->setInterval(0);
        QObject::connect(t, &QTimer::timeout, t, [&, t] {
            auto* p = qobject_cast<supply::TF_VisualizaEtiquetas*>(QApplication::activeModalWidget());
            if (!p || !p->isVisible()) return;
            mostrada = Relogio::now();
            pagina = p->lblPagina->text();
            t->stop();
            t->deleteLater();
            p->close();
        });
        t->start();
        tela.b_visualiza->click();
        if (pagina != QStringLiteral("Etiqueta 1 de %1 - Material 5002").arg(etiquetas)) {
            state.SkipWithError("the preview did not show the first label");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(mostrada - inicio).count());
    }
}

void BM_SupplyPreview_FirstPage_Template(benchmark::State& state) { previa(state, QStringLiteral("1")); }
void BM_SupplyPreview_FirstPage_Fields(benchmark::State& state) { previa(state, QStringLiteral("2")); }

BENCHMARK(BM_SupplyPreview_FirstPage_Template)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SupplyPreview_FirstPage_Fields)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();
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
