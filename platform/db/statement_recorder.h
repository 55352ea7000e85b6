#pragma once
// A statement observer that records what it sees while it lives (installed on construction,
// removed on destruction). For tests. Thread contract: statements may arrive from any thread.

#include "platform/db/db.h"

#include <mutex>

namespace db {

class StatementRecorder : public StatementObserver {
public:
    struct Sent {
        QString database;
        QString sql;
        QList<QPair<QString, rtl::Variant>> binds;
    };

    StatementRecorder() { setStatementObserver(this); }
    ~StatementRecorder() override { setStatementObserver(nullptr); }

    void statementSent(const QString& database, const QString& sql,
                       const QList<QPair<QString, rtl::Variant>>& binds) override
    {
        std::lock_guard lock(mutex_);
        sent_.push_back({database, sql, binds});
    }
    std::vector<Sent> sent() const
    {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    QStringList texts() const
    {
        std::lock_guard lock(mutex_);
        QStringList out;
        for (const Sent& s : sent_)
            out << s.sql;
        return out;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        sent_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Sent> sent_;
};

}  // namespace db
