// Label output speed on the embedded engine with the ZEPRA schema in a temp folder:
//  - filled ZPL templates per second through ImprimirEtiquetaZPL to a file port (3 columns, 1 row per
//    label, station resolution lookup and the durable layout stamp included);
//  - label lines per second for a 5-record field layout (field list, line query, folding, file bytes).

#include "bench/bench_support.h"
#include "labels/etiqueta_zpl.h"
#include "labels/gerador_etiqueta_base.h"
#include "platform/db/db.h"

#include <QBuffer>
#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {


// Runs one SQL statement through the engine and discards any result.
void executar(const QString& sql) {
    db::Query q;
    q.sql() << sql;
    q.execSQL();
}

// Fills the schema once per process (the static flag makes later calls return at once), so both
// benchmarks share the same layouts 1 and 2.
void preparar() {
    static bool pronto = false;
    if (pronto) return;
    pronto = true;
    benchsupport::abrirBanco(false);
    // Layout 1 is a template whose markers <<NOME>>, <<N>> and <<PESO>> match the column names of
    // its SQL; doubled quotes are quotes inside the SQL string literal.
    executar(QStringLiteral(
        "INSERT INTO ZEPRA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, ATIVO, NOVO_LAYOUT, LAYOUT_ETIQUETA) VALUES "
        "(1, 'zpl', 'SELECT :ID N, ''Carne Bovina'' NOME, 12.5 PESO FROM DUAL', 1, 1, "
        "'^XA^FO50,50^A0N,30,30^FD<<NOME>>^FS^FO50,100^FD<<N>>^FS^FO50,150^FD<<PESO>> kg^FS^XZ')"));
    executar(QStringLiteral(
        "INSERT INTO ZEPRA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, ATIVO, NOVO_LAYOUT) VALUES "
        "(2, 'campos', 'SELECT :ID COD, ''Carne Bovina'' NOME, 1234.5 PESO, SYSDATE VALIDADE, ''L-77'' LOTE FROM DUAL', 1, 0)"));
    // Field IDs run 1 to 10, two per record: r=1 gets 1 and 2, and r=5 gets 9 and 10.
    int campo = 1;
    for (int r = 1; r <= 5; ++r) {
        // Record r has ORDEM r and FIXO r % 2, so records 1, 3 and 5 get FIXO 1 and records 2 and
        // 4 get FIXO 0.
        executar(QStringLiteral("INSERT INTO ZEPRA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM, FIXO) "
                                "VALUES (%1, 2, %1, %2)").arg(r).arg(r % 2));
        // First field of each record: the constant 'CAMPO r: ' with size 10.
        executar(QStringLiteral("INSERT INTO ZEPRA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, TIPO, "
                                "CONTEUDO, TAMANHO) VALUES (%1, %2, 1, 'C', 'CAMPO %2: ', 10)").arg(campo++).arg(r));
        const char* const colunas[] = {"COD", "NOME", "PESO", "VALIDADE", "LOTE"};
        // Formats already carry their SQL quotes or are NULL, so %4 is inserted unquoted.
        const char* const formatos[] = {"'000000'", "NULL", "'9G990D00'", "'DD/MM/YYYY'", "NULL"};
        // Second field of record r: the value of column colunas[r-1] in formatos[r-1], size 20.
        executar(QStringLiteral("INSERT INTO ZEPRA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, TIPO, "
                                "CONTEUDO, FORMATO, TAMANHO) VALUES (%1, %2, 2, 'V', '%3', %4, 20)")
                     .arg(campo++).arg(r).arg(QLatin1String(colunas[r - 1]), QLatin1String(formatos[r - 1])));
    }
}

void BM_TemplatesZplParaArquivo(benchmark::State& state) {
    preparar();
    labels::TParametrosEtiquetaList lista;
    lista.Add(QStringLiteral("ID"), rtl::Variant(42), db::ftInteger);
    const QString porta = benchsupport::pasta() + QStringLiteral("/zebra.prn");
    for (auto _ : state) {
        // DoNotOptimize keeps the returned value alive, so the call is not dropped as unused.
        benchmark::DoNotOptimize(labels::ImprimirEtiquetaZPL(lista, porta, QString(), 1, QString()));
    }
    state.counters["templates/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TemplatesZplParaArquivo)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LinhasLayoutCampos(benchmark::State& state) {
    preparar();
    QString sqlLayout;
    {
        db::Query l;
        l.sql() << QStringLiteral("SELECT SQL FROM ZEPRA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 2");
        l.open();
        sqlLayout = l.field(0).asString();
    }
    // The callback passed to the generator runs each function at once on the calling thread.
    labels::TGeradorEtiquetaBase gerador([](const std::function<void()>& f) { f(); });
    qint64 linhas = 0;
    for (auto _ : state) {
        db::Query dados;
        dados.sql() << sqlLayout;
        dados.paramByName(QStringLiteral("ID")).setAsInteger(42);
        dados.open();
        db::Query consulta;
        consulta.sql() << gerador.MontarConsultaLinhas(2, sqlLayout, dados);
        labels::TGeradorEtiquetaBase::CopiarParametros(dados, consulta);
        consulta.open();
        // Lines go to an in-memory buffer, so no file is written in the loop.
        QBuffer arquivo;
        arquivo.open(QIODevice::WriteOnly);
        linhas += gerador.GerarLinhasEtiqueta(consulta, gerador.Impressaodll, &arquivo).linhas.size();
    }
    // Lines summed over all iterations, over real time.
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(linhas), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LinhasLayoutCampos)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The database opened by preparar is closed only after every benchmark has run.
    benchsupport::fecharBanco();
    return 0;
}
