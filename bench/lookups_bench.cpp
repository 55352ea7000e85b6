// Lookup dialogs over a 200,000-row table on the embedded engine: time from Open to the grid's
// first paint, a search, and a title-click sort (each until the grid has painted its rows).
//
//   build/bin/bench_lookups            (offscreen platform unless QT_QPA_PLATFORM says otherwise)

#include "platform/db/db.h"
#include "platform/oracle/engine.h"
#include "ui/framework/C_PesquisaGlobal2.h"
#include "ui/framework/query_model.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace {

// Codes run from 0 to 199999, built by cross-joining the ten-row digit table D six times.
constexpr int kRows = 200000;

// Builds big.db in its own temporary folder. The engine connection in the inner block closes
// before the "Data_Base" alias is registered and opened on the same file.
struct BigTable {
    QTemporaryDir dir;
    std::unique_ptr<db::Database> database;

    BigTable() {
        const QString path = dir.filePath(QStringLiteral("big.db"));
        {
            oracle::OpenOptions options;
            options.create = true;
            auto conn = oracle::Connection::open(path.toStdString(), options);
            conn->executeScript(
                "CREATE TABLE D (N NUMBER);\n"
                "INSERT INTO D VALUES (0);\nINSERT INTO D VALUES (1);\nINSERT INTO D VALUES (2);\n"
                "INSERT INTO D VALUES (3);\nINSERT INTO D VALUES (4);\nINSERT INTO D VALUES (5);\n"
                "INSERT INTO D VALUES (6);\nINSERT INTO D VALUES (7);\nINSERT INTO D VALUES (8);\n"
                "INSERT INTO D VALUES (9);\n"
                "CREATE TABLE BIG (COD NUMBER, NOME VARCHAR2(60), GRUPO VARCHAR2(20), PRECO NUMBER);\n");
            // The six joined copies act as digits a..f, so every number from 0 to 999999 appears
            // once, and n < kRows keeps 0..199999. GRUPO cycles through 37 values; for example, n
            // = 40 gives 'GRUPO 3'.
            conn->executeScript(
                "INSERT INTO BIG SELECT n, 'MATERIAL ' || TO_CHAR(n), 'GRUPO ' || TO_CHAR(MOD(n, 37)), n / 7 FROM "
                "(SELECT a.N + 10 * b.N + 100 * c.N + 1000 * d.N + 10000 * e.N + 100000 * f.N n "
                "FROM D a, D b, D c, D d, D e, D f) WHERE n < " +
                std::to_string(kRows) + ";\n");
        }
        database = std::make_unique<db::Database>(QStringLiteral("Data_Base"));
        database->params() << QStringLiteral("SERVER NAME=") + path;
        database->open();
    }
};

// Built on first call and never freed, so every benchmark reuses one table and its folder lives
// until the process exits.
BigTable& table() {
    static auto* t = new BigTable;
    return *t;
}

// One dialog shared by all benchmarks. It is created on first use, which is after main has built
// the QApplication.
ui::TF_PesquisaGlobal2& dialog() {
    static auto* d = new ui::TF_PesquisaGlobal2;
    return *d;
}

const QString kSql = QStringLiteral("SELECT COD \"Código\", NOME \"Nome\", GRUPO \"Grupo\", PRECO \"Preço\" FROM BIG");

// Runs fn inside the dialog's modal loop once it shows.
void whenShown(std::function<void()> fn) {
    // Open() runs a modal loop and returns only when the dialog closes, so the work must be queued
    // beforehand. This zero-interval timer polls until the dialog is the active modal widget, then
    // stops, schedules its own deletion and runs fn exactly once.
    auto* timer = new QTimer(qApp);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn = std::move(fn)] {
        if (QApplication::activeModalWidget() == &dialog()) {
            timer->stop();
            timer->deleteLater();
            fn();
        }
    });
    timer->start();
}

// Paints the grid as the screen would, then reports how many rows it holds.
int paintGrid() {
    QTableView* grid = dialog().DBGrid1;
    // repaint() paints the viewport at once rather than scheduling it. processEvents() then runs
    // pending events before the row count is read.
    grid->viewport()->repaint();
    QApplication::processEvents();
    return grid->model()->rowCount();
}

void BM_OpenToFirstPaint(benchmark::State& state) {
    table();
    for (auto _ : state) {
        QElapsedTimer clock;
        double seconds = 0;
        int rows = 0;
        whenShown([&] {
            rows = paintGrid();
            // Read before B_CancelaClick, so closing the dialog is not counted in the time.
            seconds = clock.nsecsElapsed() / 1e9;
            dialog().B_CancelaClick();
        });
        // The clock starts after the callback is queued and just before Open, so the time spans
        // from Open to the first painted grid.
        clock.start();
        dialog().Open(kSql, 1, 2, 1, ui::pgWordSearch);
        // With UseManualTime, this value replaces the loop's own timing as the iteration's time.
        state.SetIterationTime(seconds);
        state.counters["rows_shown"] = rows;
    }
}
BENCHMARK(BM_OpenToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One lookup; in it, each iteration types the value, presses Enter and paints the result.
void searchBenchmark(benchmark::State& state, const QString& value) {
    table();
    // The whole state loop runs inside the modal loop of a single Open. Opening and closing fall
    // outside every timed iteration; only typing, Enter and painting are timed.
    whenShown([&] {
        ui::TF_PesquisaGlobal2& d = dialog();
        // Both combo boxes are set before the first iteration, so every search uses the same
        // column and option.
        d.ComboBox1->setCurrentText(QStringLiteral("Nome"));
        d.ComboBox2->setCurrentText(QStringLiteral("Contendo"));
        int rows = 0;
        for (auto _ : state) {
            d.Word_Search->setText(value);
            d.Word_Search->setFocus();
            QTest::keyClick(d.Word_Search, Qt::Key_Return);
            rows = paintGrid();
        }
        state.counters["rows_shown"] = rows;
        d.B_CancelaClick();
    });
    dialog().Open(kSql, 1, 2, 1, ui::pgWordSearch);
}

// "99" occurs in many names, such as MATERIAL 99, 199 and 990. "material 199999" refers only to
// the last row, whose NOME is MATERIAL 199999.
void BM_SearchManyMatches(benchmark::State& state) { searchBenchmark(state, QStringLiteral("99")); }
void BM_SearchOneMatch(benchmark::State& state) { searchBenchmark(state, QStringLiteral("material 199999")); }
BENCHMARK(BM_SearchManyMatches)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SearchOneMatch)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TitleClickSort(benchmark::State& state) {
    table();
    whenShown([&] {
        ui::TF_PesquisaGlobal2& d = dialog();
        QHeaderView* header = d.DBGrid1->horizontalHeader();
        const int column = 1;  // Nome
        // The click point is the middle of the Nome section in header-viewport coordinates,
        // computed once before the loop.
        const QPoint pos(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        for (auto _ : state) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pos);
            paintGrid();
        }
        d.B_CancelaClick();
    });
    dialog().Open(kSql, 1, 2, 1, ui::pgWordSearch);
}
BENCHMARK(BM_TitleClickSort)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    // A platform already set by the caller is kept, so the lookups can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
