/*
 * Gives a "Banco_Job" alias the open handle of the session's "Data_Base" connection while a
 * BancoDoJob lives, and runs one-off statements: a first value (Null when there is no row), a row
 * count, and a sequence recreated to start at a given value.
 */
#include "labels/tests/gerador_support.h"

#include "platform/db/db.h"

namespace labels::testing {

BancoDoJob::BancoDoJob() : banco_(nome()) {
    db::Database* principal = db::Session::defaultSession().findDatabase(QStringLiteral("Data_Base"));
    // With no "Data_Base" in the session, the alias is left without a handle.
    if (!principal) return;
    principal->open();
    banco_.setHandle(principal->handle());
}

// The handle belongs to "Data_Base", so it is detached before banco_ goes away.
BancoDoJob::~BancoDoJob() { banco_.setHandle(nullptr); }

rtl::Variant valorSql(const QString& sql) {
    db::Query q;
    q.sql() << sql;
    q.open();
    return q.isEmpty() ? rtl::Variant::null() : q.field(0).value();
}

int contarSql(const QString& sql) {
    db::Query q;
    q.sql() << sql;
    q.open();
    return q.recordCount();
}

void reiniciarSequencia(const QString& nome, long long proximo) {
    BancoZepra::instance().script(QStringLiteral("DROP SEQUENCE %1;\nCREATE SEQUENCE %1 START WITH %2 INCREMENT BY 1;\n")
                                      .arg(nome)
                                      .arg(proximo));
}

}  // namespace labels::testing
