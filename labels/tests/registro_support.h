#pragma once
// Support for the registration tests (lot entry, slaughter lots, shelves): a generator that records
// its messages and the cancellations it asks for (then runs the real one), the base rows the steps
// join with, a fixture that empties the tables they write, and reading rows back as text.

#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/tests/gerador_support.h"
#include "labels/tests/labels_test_support.h"
#include "platform/db/db.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <mutex>

namespace labels::testing {

// The validated box of a job: messages recorded, cancellations recorded (with the number of
// messages shown by then) before the real one runs.
struct GeradorRegistro : GeradorTeste {
    explicit GeradorRegistro(const TEtiqueta& e) : GeradorTeste(e) { validouEtq = true; }
    void CancelarLoteEntrada(const QString& motivo) override {
        motivos << motivo;
        mensagensAoCancelar << mensagens.size();
        GeradorTeste::CancelarLoteEntrada(motivo);
    }
    QStringList motivos;
    QList<qsizetype> mensagensAoCancelar;
};

// Every statement sent, with the name of the connection it went to.
struct ObservadorConexao : db::StatementObserver {
    ObservadorConexao() { db::setStatementObserver(this); }
    ~ObservadorConexao() override { db::setStatementObserver(nullptr); }
    void statementSent(const QString& banco, const QString& sql,
                       const QList<QPair<QString, rtl::Variant>>&) override {
        std::lock_guard lock(m);
        enviados.append({banco, sql});
    }
    std::mutex m;
    QList<QPair<QString, QString>> enviados;
};

// A second connection name on the library's database handle, as a production line's job uses.
struct ConexaoLinha {
    ConexaoLinha();
    ~ConexaoLinha();
    db::Database linha;
};

// Installs the database once per program and the rows every test relies on: company 1, warehouses
// 10 and 20, material 500 (warehouse 10), products 902 and 903 of that material. Also installs
// triggers that fail on purpose: an automatic-production row of line 666, a lot-account movement
// of box "CX-BLOQUEADA", a shelf slot given to lot entry 777 or 778, and the delete of lot entry
// 778. Returns false (with the reason in erro) when the database is not there.
bool prepararBase(QString* erro);

// Empties the tables the registration steps write.
void limparRegistros();

// Runs SQL directly on the engine (";" ends statements, "/" ends blocks).
void sql(const QString& script);

// The rows of a query as "a|b;c|d": numbers in their shortest form with ".", dates as
// "yyyy-mm-dd hh:nn:ss", Null as nothing.
QString linhas(const QString& consulta);

// Day number of a date (and time) for the job's date fields.
double dia(int ano, int mes, int diaDoMes, double fracao = 0);

// Each test starts from the base rows and empty registration tables.
class TesteRegistro : public ::testing::Test {
protected:
    void SetUp() override {
        QString erro;
        ASSERT_TRUE(prepararBase(&erro)) << erro.toStdString();
        limparRegistros();
    }
};

}  // namespace labels::testing
