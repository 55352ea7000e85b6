/*
 * Builds throwaway database files for the framework tests and opens each one as the "Data_Base"
 * connection. It also feeds every statement the db layer reports into a list while a StatementLog
 * lives, and polls for modal widgets so a test can inspect and dismiss them. A database with the
 * schema is built once per process as a template file and then copied for each BancoTeste, so only
 * the first fixture pays for installing the schema. ModalRecorder acts only while an event loop
 * runs, because its checks come from a 5 ms timer.
 */
#include "ui/framework/tests/framework_test_support.h"

#include "platform/oracle/engine.h"
#include "platform/oracle/schema/install.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>
#include <gtest/gtest.h>

namespace uitest {

namespace {

// The file is opened with create set, so a missing file is made. The connection is released when
// the function returns, so the file is closed before it is copied or reopened.
void criarBanco(const QString& path, bool withSchema) {
    oracle::OpenOptions options;
    options.create = true;
    auto conn = oracle::Connection::open(path.toStdString(), options);
    if (withSchema) {
        schema::installSchema(*conn, "TestRolePassword1");
    }
}

// The schema is installed once per process; each test gets a copy of that file.
QString modeloComEsquema() {
    // Static, so the folder and the template inside it live until the process ends; the lambda
    // below runs only on the first call.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("modelo.db"));
        criarBanco(p, true);
        return p;
    }();
    return path;
}

}  // namespace

BancoTeste::BancoTeste(bool withSchema) : path_(dir_.filePath(QStringLiteral("zepra.db"))) {
    if (withSchema) {
        // QFile::copy does not overwrite, so the copy relies on path_ being new in a fresh
        // temporary folder. A failure throws at once instead of surfacing later as missing schema
        // objects.
        if (!QFile::copy(modeloComEsquema(), path_)) {
            throw std::runtime_error("cannot copy the test database");
        }
    } else {
        criarBanco(path_, false);
    }
    // Registered under the connection name the forms look up, pointing at this file through SERVER
    // NAME; params must be filled before open.
    db_ = std::make_unique<db::Database>(QStringLiteral("Data_Base"));
    db_->params() << QStringLiteral("SERVER NAME=") + path_;
    db_->open();
}

BancoTeste::~BancoTeste() {
    db_->close();
}

// Each bind is set by name, so every name in binds must appear in sql as a :name parameter.
void BancoTeste::exec(const QString& sql, const Binds& binds) {
    db::Query q;
    q.setSql({sql});
    for (const auto& b : binds) {
        q.paramByName(b.first).setValue(b.second);
    }
    q.execSQL();
}

// After open the query stands on the first row, so field 0 gives the first column of the first
// row.
rtl::Variant BancoTeste::scalar(const QString& sql, const Binds& binds) {
    db::Query q;
    q.setSql({sql});
    for (const auto& b : binds) {
        q.paramByName(b.first).setValue(b.second);
    }
    q.open();
    return q.field(0).value();
}

StatementLog::StatementLog() {
    // The destructor resets the observer to nullptr, not to any observer set before this one.
    db::setStatementObserver(this);
}

StatementLog::~StatementLog() {
    db::setStatementObserver(nullptr);
}

// sql and binds grow in step, so index i of both lists describes the same statement; the database
// name is ignored.
void StatementLog::statementSent(const QString&, const QString& text, const Binds& b) {
    sql << text;
    binds << b;
}

ModalRecorder::ModalRecorder(std::function<void(QWidget*)> onModal) : onModal_(std::move(onModal)) {
    // Every 5 ms the timer looks at the active modal widget, but only while the event loop is
    // processing events.
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        QWidget* w = QApplication::activeModalWidget();
        // With no modal open, last_ is forgotten, so a later appearance of the same widget is
        // recorded again.
        if (!w) {
            last_ = nullptr;
            return;
        }
        // A modal already handled on an earlier tick, or one not yet visible, is skipped, so each
        // appearance is recorded once.
        if (w == last_ || !w->isVisible()) {
            return;
        }
        last_ = w;
        seen << QString::fromLatin1(w->metaObject()->className());
        if (onModal_) {
            onModal_(w);
        }
        // A QDialog the callback left open is rejected here, so its exec returns and the test
        // cannot hang on it.
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
            d->done(QDialog::Rejected);
        }
    });
    timer_.start();
}

ModalRecorder::~ModalRecorder() = default;

}  // namespace uitest
