// The label generator on the embedded engine with the ZEPRA schema and demo data in a temp folder.
//
//  - BM_Box/N: one job of N full production boxes on one fresh order item, through the real loop on
//    its worker thread: box number drawn, the box validated against its order (the produced total of
//    the item included), registered as a lot entry, the template layout (5) printed to a file port,
//    the gauge and status bar updated. The operator's 800 ms flash is left out (a wait, not work).
//    Each box's time is read at its end: median, first and last tenth in ms per box, the process's
//    peak memory, and the ratio to the anchor below.
//  - BM_Anchor/N: the floor of such a box, in plain C over the SQLite API with the engine's settings
//    (WAL, synchronous=FULL): a sequence, ten keyed selects, the lot insert and one commit, the
//    template filled and written to a file port. Run right before BM_Box/N; its median is the ratio's
//    denominator.
//  - BM_Job_Template / BM_Job_Fields: jobs without validation or registration (physical-check
//    labels) printing the template or a field layout; BM_ImprimirLayout_*: one label's rendering.
//
// Default: 1,000, 10,000 and 50,000 boxes, then the other benchmarks at 10,000 labels. --labels=N
// runs everything once with N (a small N for a profiler).

#include "bench/bench_support.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"
#include "ui/framework/tela_etiqueta.h"

#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QStatusBar>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Relogio = std::chrono::steady_clock;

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
    e.unidadeMedidaProduto = QStringLiteral("KG");
    e.pesoLiquido = 18.35L;
    e.pesoBruto = 19.1L;
    e.tara = 0.75L;
    e.qtdPC = 4;
    const double agora = rtl::Now();
    e.dataProducao = std::trunc(agora);
    e.dataImpressa = std::trunc(agora);
    e.dataValidade = std::trunc(agora) + 90;
    e.idRastreioOrigem = rtl::Variant::null();
    e.portaImpressora = benchsupport::pasta() + QStringLiteral("/zebra.prn");
    return e;
}

// A new item of the started order 1 for product 1001, planned far beyond what any run registers.
int novoItem() {
    static int proximo = 9000;
    const int item = ++proximo;
    executar(QStringLiteral("INSERT INTO ZEPRA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
                            "SITUACAO, QUANTIDADE_PRODUZIR, QUANTIDADE_PRODUZIDA, TOLERANCIA) "
                            "VALUES (%1, 1, 901, 'A', 1000000000, 0, 0)")
                 .arg(item));
    return item;
}

// The full box: validated against order 1 and its item (produced quantity against the plan, the
// production and validity dates), registered as a lot entry of lot 101, printed.
labels::TEtiqueta caixaCompleta(int etiquetas, int item) {
    labels::TEtiqueta e = trabalho(kLayoutModelo, etiquetas);
    e.validaTesteira = true;
    e.OrdemProducaoGenerica = true;
    e.validarDataValidade = true;
    e.validaPeso = true;
    e.validaTara = true;
    e.geraLoteEntrada = true;
    e.idTabelaPcp = 1;
    e.idItemTabelaPcp = item;
    e.numeroLote = 101;
    e.idParametroLote = 1;
    e.tipoMovimento = 1;
    e.especieMovimento = QStringLiteral("PRD");
    e.nomeTerminal = QStringLiteral("BENCH");
    return e;
}

// The generator with the operator's flash left out and its messages recorded instead of shown; the
// end of every box (where the flash would begin) is timed. The benchmark owns the object.
struct Gerador : labels::TGeraEtiquetaTesteira {
    explicit Gerador(const labels::TEtiqueta& e)
        : TGeraEtiquetaTesteira(e, false, [this](const std::function<void()>&) { mensagens << mensagemSincronizada; }) {
        fins.reserve(static_cast<size_t>(std::max(e.qtdEtiquetas, 1)));
    }
    void EsperarConfirmaPesagem() override { fins.push_back(Relogio::now()); }
    QStringList mensagens;
    std::vector<Relogio::time_point> fins;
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

// ms per box from the end of each box to the end of the next (the first from the start).
struct Tempos {
    double mediana = 0;
    double primeiroDecimo = 0;  // mean of the first tenth
    double ultimoDecimo = 0;    // mean of the last tenth
};

Tempos medir(std::vector<double> ms) {
    Tempos t;
    if (ms.empty()) return t;
    const size_t decimo = std::max<size_t>(ms.size() / 10, 1);
    double soma = 0;
    for (size_t i = 0; i < decimo; ++i) soma += ms[i];
    t.primeiroDecimo = soma / static_cast<double>(decimo);
    soma = 0;
    for (size_t i = ms.size() - decimo; i < ms.size(); ++i) soma += ms[i];
    t.ultimoDecimo = soma / static_cast<double>(decimo);
    std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2), ms.end());
    t.mediana = ms[ms.size() / 2];
    return t;
}

std::vector<double> intervalos(Relogio::time_point inicio, const std::vector<Relogio::time_point>& fins) {
    std::vector<double> ms;
    ms.reserve(fins.size());
    for (const Relogio::time_point& fim : fins) {
        ms.push_back(std::chrono::duration<double, std::milli>(fim - inicio).count());
        inicio = fim;
    }
    return ms;
}

// ---- the C pipeline anchor ----------------------------------------------------------------------

// The median ms per box of the anchor, by number of boxes, for the ratio of BM_Box.
std::map<int, double> g_medianaAncora;

void checar(int rc, sqlite3* db, const char* onde) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        std::fprintf(stderr, "anchor: %s: %s\n", onde, sqlite3_errmsg(db));
        std::abort();
    }
}

sqlite3_stmt* preparado(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    checar(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db, sql);
    return s;
}

// Replaces every "<<NAME>>" of `modelo` by its value.
std::string preencher(const std::string& modelo, const std::vector<std::pair<std::string, std::string>>& valores) {
    std::string s = modelo;
    for (const auto& [nome, valor] : valores) {
        const std::string marcador = "<<" + nome + ">>";
        for (size_t p = s.find(marcador); p != std::string::npos; p = s.find(marcador, p + valor.size()))
            s.replace(p, marcador.size(), valor);
    }
    return s;
}

void BM_Anchor(benchmark::State& state) {
    const int caixas = static_cast<int>(state.range(0));
    const std::string caminho = (benchsupport::pasta() + QStringLiteral("/anchor%1.db").arg(caixas)).toStdString();
    const std::string porta = (benchsupport::pasta() + QStringLiteral("/anchor.prn")).toStdString();
    sqlite3* db = nullptr;
    checar(sqlite3_open(caminho.c_str(), &db), db, "open");
    checar(sqlite3_exec(db,
                        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                        "CREATE TABLE seq (name TEXT PRIMARY KEY, next INTEGER NOT NULL);"
                        "INSERT INTO seq VALUES ('caixa', 1);"
                        "CREATE TABLE k (id INTEGER PRIMARY KEY, a TEXT, b REAL);"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
                        "INSERT INTO k SELECT i, 'texto ' || i, i * 1.5 FROM n;",
                        nullptr, nullptr, nullptr),
           db, "schema");
    std::string colunas = "id INTEGER PRIMARY KEY, numero_caixa TEXT, item INTEGER";
    std::string valores = "?1, ?2, ?3";
    for (int c = 4; c <= 42; ++c) {
        colunas += ", c" + std::to_string(c) + " REAL";
        valores += ", ?" + std::to_string(c);
    }
    checar(sqlite3_exec(db, ("CREATE TABLE lote (" + colunas + "); CREATE INDEX ix_lote_item ON lote (item);").c_str(),
                        nullptr, nullptr, nullptr),
           db, "lot table");
    sqlite3_stmt* begin = preparado(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* commit = preparado(db, "COMMIT");
    sqlite3_stmt* sequencia = preparado(db, "UPDATE seq SET next = next + 1 WHERE name = 'caixa' RETURNING next - 1");
    sqlite3_stmt* busca = preparado(db, "SELECT a, b FROM k WHERE id = ?1");
    sqlite3_stmt* insere = preparado(db, ("INSERT INTO lote VALUES (" + valores + ")").c_str());
    const std::string modelo =
        "^XA\n^CI28\n^FO30,20^A0N,34,34^FD<<CODIGO_PRODUTO>> - <<DESCRICAO>>^FS\n^FO30,70^A0N,60,60^FD<<PESO>> Kg^FS\n"
        "^FO30,150^A0N,26,26^FDProdução: <<PRODUCAO>>   Validade: <<VALIDADE>>^FS\n"
        "^FO30,200^BY3^BCN,100,Y,N,N^FD<<NUMERO_CAIXA>>^FS\n^XZ";
    auto passo = [db](sqlite3_stmt* s, const char* onde) {
        checar(sqlite3_step(s), db, onde);
        sqlite3_reset(s);
    };

    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(caixas));
    for (auto _ : state) {
        for (int i = 0; i < caixas; ++i) {
            const Relogio::time_point inicio = Relogio::now();
            passo(begin, "begin");
            checar(sqlite3_step(sequencia), db, "sequence");
            const sqlite3_int64 numero = sqlite3_column_int64(sequencia, 0);
            sqlite3_reset(sequencia);
            std::string descricao;
            for (int k = 1; k <= 10; ++k) {
                sqlite3_bind_int(busca, 1, k);
                checar(sqlite3_step(busca), db, "select");
                descricao = reinterpret_cast<const char*>(sqlite3_column_text(busca, 0));
                sqlite3_reset(busca);
            }
            char caixa[32];
            std::snprintf(caixa, sizeof caixa, "%08lld012", static_cast<long long>(numero));
            sqlite3_bind_int64(insere, 1, numero);
            sqlite3_bind_text(insere, 2, caixa, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insere, 3, 1);
            for (int c = 4; c <= 42; ++c) sqlite3_bind_double(insere, c, 18.35 + c);
            passo(insere, "insert");
            passo(commit, "commit");
            const std::string etiqueta = preencher(modelo, {{"CODIGO_PRODUTO", "1001"},
                                                            {"DESCRICAO", descricao},
                                                            {"PESO", "18,350"},
                                                            {"PRODUCAO", "15/12/2026"},
                                                            {"VALIDADE", "15/03/2027"},
                                                            {"NUMERO_CAIXA", caixa}}) +
                                         "\r\n";
            const int fd = ::open(porta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || ::write(fd, etiqueta.data(), etiqueta.size()) != static_cast<ssize_t>(etiqueta.size()) ||
                ::close(fd) != 0) {
                state.SkipWithError("anchor: port write failed");
                break;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(Relogio::now() - inicio).count());
        }
    }
    for (sqlite3_stmt* s : {begin, commit, sequencia, busca, insere}) sqlite3_finalize(s);
    sqlite3_close(db);
    const Tempos t = medir(ms);
    g_medianaAncora[caixas] = t.mediana;
    state.counters["median_ms"] = t.mediana;
    state.counters["last_tenth_ms"] = t.ultimoDecimo;
}

// ---- the generator -------------------------------------------------------------------------------

void BM_Box(benchmark::State& state) {
    preparar();
    const int caixas = static_cast<int>(state.range(0));
    const double cpuAntes = cpuProcessoUs();
    Tempos t;
    for (auto _ : state) {
        QProgressBar barra;
        QStatusBar status;
        labels::TEtiqueta e = caixaCompleta(caixas, novoItem());
        e.BarraProgressao = &barra;
        e.BarraStatus = &status;
        Gerador g(e);
        const Relogio::time_point inicio = Relogio::now();
        g.start();
        g.waitFor();
        if (g.fatalException()) {
            state.SkipWithError(("the job failed: " + g.fatalExceptionMessage().toStdString()).c_str());
            return;
        }
        if (!conferir(state, g)) return;
        if (barra.value() != caixas || static_cast<int>(g.fins.size()) != caixas) {
            state.SkipWithError("not every box was produced");
            return;
        }
        t = medir(intervalos(inicio, g.fins));
    }
    state.counters["median_ms"] = t.mediana;
    state.counters["first_tenth_ms"] = t.primeiroDecimo;
    state.counters["last_tenth_ms"] = t.ultimoDecimo;
    const auto ancora = g_medianaAncora.find(caixas);
    if (ancora != g_medianaAncora.end() && ancora->second > 0) state.counters["x_anchor"] = t.mediana / ancora->second;
    state.counters["peak_MB"] = benchsupport::picoMemoriaMB();
    state.counters["cpu_us_per_box"] =
        (cpuProcessoUs() - cpuAntes) / (static_cast<double>(caixas) * static_cast<double>(state.iterations()));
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

void registrarCaixas(int caixas) {
    benchmark::RegisterBenchmark("BM_Anchor", BM_Anchor)->Arg(caixas)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Box", BM_Box)->Arg(caixas)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}

void registrarOutros(int etiquetas) {
    for (auto [nome, fn] : {std::pair{"BM_Job_Template", &BM_Job_Template}, std::pair{"BM_Job_Fields", &BM_Job_Fields}})
        benchmark::RegisterBenchmark(nome, fn)->Arg(etiquetas)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    for (auto [nome, fn] : {std::pair{"BM_ImprimirLayout_Template", &BM_ImprimirLayout_Template},
                            std::pair{"BM_ImprimirLayout_Fields", &BM_ImprimirLayout_Fields}})
        benchmark::RegisterBenchmark(nome, fn)->Unit(benchmark::kMicrosecond)->Iterations(etiquetas)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Label files go to the temporary folder: a private one keeps them apart from other programs.
    qputenv("TMPDIR", QFile::encodeName(benchsupport::pasta()));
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
        registrarCaixas(etiquetas);
        registrarOutros(etiquetas);
    } else {
        for (const int caixas : {1000, 10000, 50000}) registrarCaixas(caixas);
        registrarOutros(10000);
    }
    QApplication app(argc, argv);
    // The gauge and status bar of the jobs are widgets, as in the library.
    ui::InstalarTelaEtiqueta();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchsupport::fecharBanco();
    return 0;
}
