#pragma once
// Support for the framework's tests: a real database file with the ZEPRA schema reachable as
// "Data_Base", a statement log, and a recorder of the modal dialogs that open.
// Thread contract: main thread only.

#include "platform/core/variant.h"
#include "platform/db/db.h"
#include "testing/helpers.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace uitest {

using Binds = QList<QPair<QString, rtl::Variant>>;

// A fresh database file in a temporary folder, registered in the default session as "Data_Base"
// and open. withSchema false leaves it empty (statements on ZEPRA objects then fail).
class BancoTeste {
public:
    explicit BancoTeste(bool withSchema = true);
    ~BancoTeste();

    db::Database& database() { return *db_; }
    QString path() const { return path_; }
    // Runs one statement with the given binds.
    void exec(const QString& sql, const Binds& binds = {});
    // First column of the first row.
    rtl::Variant scalar(const QString& sql, const Binds& binds = {});

private:
    ztest::TempDir dir_;
    QString path_;
    std::unique_ptr<db::Database> db_;
};

// Records every statement sent while it lives.
class StatementLog : public db::StatementObserver {
public:
    StatementLog();
    ~StatementLog() override;
    void statementSent(const QString& databaseName, const QString& sql, const Binds& binds) override;

    QStringList sql;
    QList<Binds> binds;
};

// Watches for modal dialogs while it lives: each one is recorded by class name, handed to onModal
// (which should close it), and closed if it is still open afterwards.
class ModalRecorder {
public:
    explicit ModalRecorder(std::function<void(QWidget*)> onModal = {});
    ~ModalRecorder();

    QStringList seen;

private:
    std::function<void(QWidget*)> onModal_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

}  // namespace uitest
