#pragma once
// Test support for the label tests: a generator base whose messages are recorded instead of shown,
// and a settings file (ports mapped into a temp folder) installed before the first settings read.

#include "labels/gerador_etiqueta_base.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <ostream>

// Readable QString values in GoogleTest messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace labels::testing {

struct MensagemVista {
    QString texto;
    int tamanho = 0;
    bool som = false;
    bool operator==(const MensagemVista& o) const { return texto == o.texto && tamanho == o.tamanho && som == o.som; }
};

// Records each message the step would show; the operator's Ok is immediate.
class GeradorGravado : public TGeradorEtiquetaBase {
public:
    GeradorGravado()
        : TGeradorEtiquetaBase([this](const std::function<void()>&) {
              mensagens.append({mensagemSincronizada, tamanhoFonteMsg, disparaSomErro});
          }) {}
    QList<MensagemVista> mensagens;
};

inline QByteArray lerArquivo(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

inline void gravarArquivo(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// The folder the test settings map LPT1 (lpt1.fifo) and COM1 (com1.txt) into; set once per process.
QString pastaPortas();

}  // namespace labels::testing

#include "platform/db/db.h"

#include <QTemporaryDir>
#include <memory>
#include <mutex>

namespace labels::testing {

// A ZEPRA database in a temp folder, installed once per test program, reached as "Data_Base".
class BancoZepra {
public:
    static BancoZepra& instance();  // installs on first use; check ok()
    bool ok() const { return ok_; }
    const QString& erro() const { return erro_; }
    const QString& caminho() const { return path_; }
    // Runs a script (";" ends statements, "/" ends blocks) on the engine directly.
    void script(const QString& sql);

private:
    BancoZepra();
    QTemporaryDir dir_;
    QString path_;
    QString erro_;
    bool ok_ = false;
    std::unique_ptr<db::Database> database_;
};

// Layout rows written through the database layer with bound values (Null where a Variant is Null).
void inserirLayout(double id, const QString& sql, const rtl::Variant& novoLayout,
                   const rtl::Variant& zpl203 = rtl::Variant::null(), const rtl::Variant& zpl300 = rtl::Variant::null(),
                   const rtl::Variant& zpl600 = rtl::Variant::null());
void inserirRegistro(double id, double idLayout, int ordem, const rtl::Variant& fixo);
void inserirCampo(double id, double idRegistro, int ordem, const rtl::Variant& tipo, const QString& conteudo,
                  const rtl::Variant& formato, const rtl::Variant& tamanho, const rtl::Variant& elimina);

// Every statement sent through the database layer while it lives.
class Observador : public db::StatementObserver {
public:
    Observador() { db::setStatementObserver(this); }
    ~Observador() override { db::setStatementObserver(nullptr); }
    void statementSent(const QString&, const QString& sql, const QList<QPair<QString, rtl::Variant>>& binds) override {
        std::lock_guard lock(m_);
        sql_ << sql;
        binds_ << binds;
    }
    int contar(const QString& trecho) {
        std::lock_guard lock(m_);
        int n = 0;
        for (const QString& s : sql_) n += s.contains(trecho, Qt::CaseInsensitive) ? 1 : 0;
        return n;
    }
    QStringList enviados() {
        std::lock_guard lock(m_);
        return sql_;
    }
    // The values bound to the first statement that contains `trecho`.
    QList<QPair<QString, rtl::Variant>> valores(const QString& trecho) {
        std::lock_guard lock(m_);
        for (qsizetype i = 0; i < sql_.size(); ++i)
            if (sql_[i].contains(trecho, Qt::CaseInsensitive)) return binds_[i];
        return {};
    }

private:
    std::mutex m_;
    QStringList sql_;
    QList<QList<QPair<QString, rtl::Variant>>> binds_;
};

}  // namespace labels::testing
