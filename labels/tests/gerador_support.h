#pragma once
// Test support for the generator: a job whose messages are recorded instead of shown, and small
// database helpers for the generator's tables.

#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/tests/labels_test_support.h"

#include "platform/db/db.h"

#include <QList>
#include <QString>
#include <mutex>

namespace labels::testing {

// A generator job run by the test: messages are recorded (the operator's Ok is immediate), the
// object stays with the test (no self-freeing).
struct GeradorTeste : TGeraEtiquetaTesteira {
    explicit GeradorTeste(const TEtiqueta& e, bool interna = false)
        : TGeraEtiquetaTesteira(e, interna, [this](const std::function<void()>&) {
              mensagens.append({mensagemSincronizada, tamanhoFonteMsg, disparaSomErro});
          }) {}
    using TGeraEtiquetaTesteira::execute;
    QList<MensagemVista> mensagens;
};

// A second alias, "Banco_Job", on the test database's connection: a job naming it can be told apart
// from the library's own "Data_Base" in the statements sent.
class BancoDoJob {
public:
    BancoDoJob();
    ~BancoDoJob();
    static QString nome() { return QStringLiteral("Banco_Job"); }

private:
    db::Database banco_;
};

// Every statement sent while it lives, with the connection name it was sent on.
class ObservadorBancos : public db::StatementObserver {
public:
    struct Enviado {
        QString banco;
        QString sql;
    };
    ObservadorBancos() { db::setStatementObserver(this); }
    ~ObservadorBancos() override { db::setStatementObserver(nullptr); }
    void statementSent(const QString& banco, const QString& sql, const QList<QPair<QString, rtl::Variant>>&) override {
        std::lock_guard lock(m_);
        enviados_.append({banco, sql});
    }
    QList<Enviado> enviados() {
        std::lock_guard lock(m_);
        return enviados_;
    }
    // The statements sent on `banco` (names compared as the session does: without regard to case).
    QStringList em(const QString& banco) {
        QStringList r;
        for (const Enviado& e : enviados())
            if (e.banco.compare(banco, Qt::CaseInsensitive) == 0) r << e.sql;
        return r;
    }

private:
    std::mutex m_;
    QList<Enviado> enviados_;
};

// First column of the first row of a query on "Data_Base" (Null when there is no row).
rtl::Variant valorSql(const QString& sql);
// Rows a query on "Data_Base" returns.
int contarSql(const QString& sql);
// Drops and recreates a sequence so that its next value is `proximo`.
void reiniciarSequencia(const QString& nome, long long proximo);

}  // namespace labels::testing
