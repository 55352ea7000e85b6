// The label generator on the embedded engine with the ZEPRA schema and demo data in a temp folder:
//  - one job of N labels through the real loop on its worker thread (box numbers drawn, the gauge and
//    status bar updated per label, the operator's 800 ms flash left out), printing the template
//    layout (5) or a field layout to a file port: labels per second and the process's peak memory;
//  - ImprimirLayout alone per label for both layouts.
// The 50,000-label jobs come last: their peak memory, read against the 10,000-label ones, shows
// whether memory grows with the number of labels.

#include "bench/bench_support.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/db/db.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QStatusBar>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {


constexpr double kLayoutModelo = 5;    // demo: production box, ZPL template
constexpr double kLayoutCampos = 104;  // below: production box, field layout over the product row

void executar(const QString& sql) {
    db::Query q;
    q.sql() << sql;
    q.execSQL();
}

// The demo's field layout of a production box reads the registered lot; this one takes the same
// values from the job, so that a job that registers nothing prints it.
void inserirLayoutCampos() {
    executar(QStringLiteral(
        "INSERT INTO ZEPRA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, PREFIXO, EXTENSAO, TIPO, ID_IDIOMA, SQL, ATIVO, NOVO_LAYOUT) "
        "VALUES (104, 'Testeira (campos)', 'TST', 'txt', 'P', 1, "
        "'SELECT P.CODIGO_PRODUTO, P.DESCRICAO, :NUMERO_CAIXA NUMERO_CAIXA, :PESO_LIQUIDO PESO, "
        ":DATA_PRODUCAO DATA_PRODUCAO, :DATA_VALIDADE DATA_VALIDADE FROM ZEPRA_VEN.PRODUTO P "
        "WHERE P.CODIGO_PRODUTO = :CODIGO_PRODUTO', 1, 0)"));
    const struct {
        int registro, ordem, fixo;
    } registros[] = {{1041, 1, 1}, {1042, 2, 1}, {1043, 3, 0}};
    for (const auto& r : registros) {
        executar(QStringLiteral("INSERT INTO ZEPRA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM, FIXO) "
                                "VALUES (%1, 104, %2, %3)")
                     .arg(r.registro)
                     .arg(r.ordem)
                     .arg(r.fixo));
    }
    const struct {
        int campo, registro, ordem;
        const char *tipo, *conteudo, *formato, *tamanho;
        int elimina;
    } campos[] = {
        {10411, 1041, 1, "V", "CODIGO_PRODUTO", "NULL", "8", 0},
        {10412, 1041, 2, "V", "DESCRICAO", "NULL", "40", 0},
        {10421, 1042, 1, "C", "Peso Líq.:", "NULL", "11", 0},
        {10422, 1042, 2, "V", "PESO", "'9G990D000'", "12", 0},
        {10423, 1042, 3, "C", "Kg  Caixa:", "NULL", "11", 0},
        {10424, 1042, 4, "V", "NUMERO_CAIXA", "NULL", "14", 1},
        {10431, 1043, 1, "C", "Produção: ", "NULL", "NULL", 0},
        {10432, 1043, 2, "V", "DATA_PRODUCAO", "'DD/MM/YYYY'", "NULL", 0},
        {10433, 1043, 3, "C", " Validade: ", "NULL", "NULL", 0},
        {10434, 1043, 4, "V", "DATA_VALIDADE", "'DD/MM/YYYY'", "NULL", 0},
    };
    for (const auto& c : campos) {
        executar(QStringLiteral("INSERT INTO ZEPRA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, "
                                "TIPO, CONTEUDO, FORMATO, TAMANHO, ELIMINA_ESPACO_VAZIO) VALUES (%1, %2, %3, '%4', '%5', %6, %7, %8)")
                     .arg(c.campo)
                     .arg(c.registro)
                     .arg(c.ordem)
                     .arg(QLatin1String(c.tipo), QString::fromUtf8(c.conteudo), QLatin1String(c.formato),
                          QLatin1String(c.tamanho))
                     .arg(c.elimina));
    }
}

void preparar() {
    static bool pronto = false;
    if (pronto) return;
    pronto = true;
    benchsupport::abrirBanco(true);
    inserirLayoutCampos();
}

// A job of the production line 1 (company 1: box numbers "00000000" + factory code) printing one
// layout of product 1001 to a file port.
labels::TEtiqueta trabalho(double idLayout, int etiquetas) {
    labels::TEtiqueta e;
    e.qtdEtiquetas = etiquetas;
    e.imprimeTesteira = true;
    e.idLayoutImpressao = idLayout;
    e.idLinhaProducao = 1;
    e.codigoEmpresa = 1;
    e.codigoProduto = QStringLiteral("1001");
    e.sequencialProduto = 901;
    e.pesoLiquido = 18.35L;
    e.pesoBruto = 19.1L;
    e.qtdPC = 4;
    e.dataProducao = 46371.25;  // 2026-12-15 06:00
    e.dataImpressa = 46371.25;
    e.dataValidade = 46461;
    e.portaImpressora = benchsupport::pasta() + QStringLiteral("/zebra.prn");
    return e;
}

// The generator with the operator's flash left out (a wait, not machine work) and its messages
// recorded instead of shown; the benchmark owns the object.
struct Gerador : labels::TGeraEtiquetaTesteira {
    explicit Gerador(const labels::TEtiqueta& e)
        : TGeraEtiquetaTesteira(e, false, [this](const std::function<void()>&) { mensagens << mensagemSincronizada; }) {}
    void EsperarConfirmaPesagem() override {}
    QStringList mensagens;
};

// CPU time of the whole process (both threads, user and system), in microseconds: against the real
// time it tells machine work from waiting (the disk's flushes, the file system's journal).
double cpuProcessoUs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    return us(u.ru_utime) + us(u.ru_stime);
}

// A failed label shows a message; the run then measured something else than printing.
bool conferir(benchmark::State& state, const Gerador& g) {
    if (!g.mensagens.isEmpty()) {
        state.SkipWithError(("a label failed: " + g.mensagens.first().toStdString()).c_str());
        return false;
    }
    if (!g.etiquetaImpressa) {
        state.SkipWithError("a label was not printed");
        return false;
    }
    return true;
}

void trabalhoCompleto(benchmark::State& state, double idLayout) {
    preparar();
    const int etiquetas = static_cast<int>(state.range(0));
    const double cpuAntes = cpuProcessoUs();
    for (auto _ : state) {
        QProgressBar barra;
        QStatusBar status;
        labels::TEtiqueta e = trabalho(idLayout, etiquetas);
        e.BarraProgressao = &barra;
        e.BarraStatus = &status;
        Gerador g(e);
        g.start();
        g.waitFor();
        if (g.fatalException()) {
            state.SkipWithError(("the job failed: " + g.fatalExceptionMessage().toStdString()).c_str());
            return;
        }
        if (!conferir(state, g)) return;
        if (barra.value() != etiquetas || g.etiqueta.iteracaoEtiquetas != etiquetas) {
            state.SkipWithError("not every label was produced");
            return;
        }
    }
    state.counters["labels_per_s"] =
        benchmark::Counter(static_cast<double>(etiquetas) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = benchsupport::picoMemoriaMB();
    state.counters["cpu_us_per_label"] =
        (cpuProcessoUs() - cpuAntes) / (static_cast<double>(etiquetas) * static_cast<double>(state.iterations()));
}

void BM_Job_Template(benchmark::State& state) { trabalhoCompleto(state, kLayoutModelo); }
void BM_Job_Fields(benchmark::State& state) { trabalhoCompleto(state, kLayoutCampos); }

// One label's rendering on the calling thread, each with its own box number.
void imprimirSo(benchmark::State& state, double idLayout) {
    preparar();
    Gerador g(trabalho(idLayout, 1));
    long long caixa = 0;
    for (auto _ : state) {
        g.etiqueta.numeroCaixa = QStringLiteral("9%1").arg(++caixa, 10, 10, QLatin1Char('0'));
        if (!g.ImprimirLayout(false) && !conferir(state, g)) break;
    }
    if (!conferir(state, g)) return;
    state.counters["labels_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ImprimirLayout_Template(benchmark::State& state) { imprimirSo(state, kLayoutModelo); }
void BM_ImprimirLayout_Fields(benchmark::State& state) { imprimirSo(state, kLayoutCampos); }

// The jobs of `etiquetas` labels and `etiquetas` single renderings.
void registrar(int etiquetas, bool soTrabalhos) {
    for (auto [nome, fn] : {std::pair{"BM_Job_Template", &BM_Job_Template}, std::pair{"BM_Job_Fields", &BM_Job_Fields}})
        benchmark::RegisterBenchmark(nome, fn)->Arg(etiquetas)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    if (soTrabalhos) return;
    for (auto [nome, fn] : {std::pair{"BM_ImprimirLayout_Template", &BM_ImprimirLayout_Template},
                            std::pair{"BM_ImprimirLayout_Fields", &BM_ImprimirLayout_Fields}})
        benchmark::RegisterBenchmark(nome, fn)->Unit(benchmark::kMicrosecond)->Iterations(etiquetas)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Label files go to <temp>/ZEPRA/: a private temp folder keeps them apart from other programs.
    qputenv("TMPDIR", QFile::encodeName(benchsupport::pasta()));
    // --labels=N runs every benchmark once with N labels (a small N for a profiler); by default 10,000,
    // then the 50,000-label jobs.
    int etiquetas = 0;
    for (int i = 1; i < argc; ++i) {
        if (qstrncmp(argv[i], "--labels=", 9) == 0) {
            etiquetas = std::atoi(argv[i] + 9);
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
    if (etiquetas > 0) {
        registrar(etiquetas, false);
    } else {
        registrar(10000, false);
        registrar(50000, true);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchsupport::fecharBanco();
    return 0;
}
