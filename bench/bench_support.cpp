/*
 * Keeps one temporary folder and one "Data_Base" registration in file-level globals that every
 * benchmark shares. abrirBanco() fills bench.db only once. fecharBanco() drops the registration
 * before the folder that holds its file.
 */
#include "bench/bench_support.h"

#include "platform/db/db.h"
#include "platform/oracle/engine.h"
#include "platform/oracle/schema/install.h"

#include <QTemporaryDir>
#include <memory>
#include <sys/resource.h>

namespace benchsupport {

namespace {
std::unique_ptr<QTemporaryDir> g_pasta;
std::unique_ptr<db::Database> g_banco;
}  // namespace

QString pasta() {
    if (!g_pasta) g_pasta = std::make_unique<QTemporaryDir>();
    return g_pasta->path();
}

void abrirBanco(bool demo) {
    if (g_banco) return;
    const QString path = pasta() + QStringLiteral("/bench.db");
    {
        oracle::OpenOptions o;
        o.create = true;
        auto c = oracle::Connection::open(path.toStdString(), o);
        schema::installSchema(*c, "Bench123");
        if (demo) schema::installDemo(*c);
    }
    g_banco = std::make_unique<db::Database>(QStringLiteral("Data_Base"));
    g_banco->params() << QStringLiteral("SERVER NAME=") + path;
}

void fecharBanco() {
    g_banco.reset();
    g_pasta.reset();
}

double picoMemoriaMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // getrusage reports ru_maxrss in kilobytes on Linux, so 204800 becomes 200 MB.
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace benchsupport
