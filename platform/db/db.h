#pragma once
// The database access layer (the stand-in for the original's BDE components): sessions with
// databases by alias, queries with SQL lines and typed named parameters, fields with kinds.
// The system's code talks to the database only through this header; it never sees a driver: a
// database's connection comes from the driver its server name picks (platform/db/driver.h).
//
// Thread contract: a Database's connection is shared by every thread (the engine serialises
// statements). A Query, its Params and Fields belong to one thread at a time.

#include "platform/core/variant.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace db {

namespace driver {
class Connection;
}

// Field and parameter data types. The numbers are fixed: messages show them (1 string, 3 integer,
// 6 float, 11 date-time).
enum FieldType : int {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
};

class Session;
class Database;
class Query;

// An open connection as the host hands it over (the original's database handle). Opaque.
struct ConnectionHandle;
using DbHandle = ConnectionHandle*;

class Session {
public:
    explicit Session(QString name);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    static Session& defaultSession();  // "Default"

    const QString& name() const { return name_; }
    // The database registered under this alias, matched without regard to case; nullptr when none.
    Database* findDatabase(const QString& alias) const;

private:
    friend class Database;
    QString name_;
    mutable std::mutex mutex_;
    std::vector<Database*> databases_;
};

class Database {
public:
    explicit Database(QString alias, Session& session = Session::defaultSession());
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& databaseName() const { return alias_; }
    Session& session() const { return session_; }

    // Ordered "NAME=value" lines; lookups by name are case-insensitive and the first line wins.
    QStringList& params() { return params_; }
    const QStringList& params() const { return params_; }
    QString paramValue(const QString& name) const;

    // Runs each time this database opens a connection of its own (not when it adopts a handle).
    std::function<void(Database&)> afterConnect;

    bool connected() const;
    // Opens a connection from the parameters ("SERVER NAME" is the database file, or "scheme://..."
    // for another driver; "USER NAME", "PASSWORD"), then runs afterConnect. An error of afterConnect propagates; the connection stays open.
    void open();
    // Closes every dataset on this database, then the connection (an adopted handle is only released).
    void close();
    void closeDataSets();

    // The handle of the open connection (nullptr when closed); another Database of the same session
    // can adopt it. setHandle(nullptr) detaches. A handle of another session raises EDatabaseError.
    DbHandle handle() const;
    void setHandle(DbHandle handle);

    // The driver's connection (opening the database first when needed). For the data layer and tests.
    std::shared_ptr<driver::Connection> connection();

private:
    friend class Query;
    void registerQuery(Query* q);
    void unregisterQuery(Query* q);

    QString alias_;
    Session& session_;
    QStringList params_;
    std::shared_ptr<ConnectionHandle> own_;  // connection opened by this database
    DbHandle adopted_ = nullptr;             // handle adopted from another database
    std::shared_ptr<ConnectionHandle> adoptedRef_;  // keeps the adopted connection alive
    std::vector<Query*> queries_;
    // Guards the connection state and the dataset list; recursive because afterConnect runs
    // queries on this database while it is being opened.
    mutable std::recursive_mutex mutex_;
};

class Param {
public:
    Param() = default;
    explicit Param(QString name) : name_(std::move(name)) {}

    const QString& name() const { return name_; }
    FieldType dataType() const { return dataType_; }
    void setDataType(FieldType t) { dataType_ = t; }
    const rtl::Variant& value() const { return value_; }
    // Assigning a value with the data type still unknown takes the type from the value.
    void setValue(const rtl::Variant& v);
    bool isNull() const { return value_.isNull() || value_.isEmpty(); }
    void clear();  // Null, type kept

    void setAsString(const QString& v);
    void setAsInteger(int v);
    void setAsFloat(double v);
    void setAsDate(double dayNumber);      // date part only
    void setAsDateTime(double dayNumber);
    QString asString() const;

private:
    QString name_;
    FieldType dataType_ = ftUnknown;
    rtl::Variant value_ = rtl::Variant::null();
};

class Params {
public:
    int count() const { return static_cast<int>(items_.size()); }
    Param& operator[](int i) { return items_[static_cast<size_t>(i)]; }
    const Param& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
    Param* findParam(const QString& name);  // case-insensitive; nullptr when none
    Param& paramByName(const QString& name);  // raises EDatabaseError "Parameter 'NAME' not found"
    void clear() { items_.clear(); }
    void add(Param p) { items_.push_back(std::move(p)); }
    std::vector<Param>::iterator begin() { return items_.begin(); }
    std::vector<Param>::iterator end() { return items_.end(); }

private:
    std::vector<Param> items_;
};

class Field {
public:
    const QString& fieldName() const { return name_; }
    FieldType dataType() const { return dataType_; }
    int index() const { return index_; }

    rtl::Variant value() const;  // Null for a null column
    bool isNull() const;
    QString asString() const;    // Null gives ""; numbers in general form, dates in the short date format
    int asInteger() const;       // Null gives 0
    double asFloat() const;      // Null gives 0
    double asDateTime() const;   // Null gives 0
    QString displayText() const;

    // Edits the current row in the query's local cache (cached updates); never written to the database.
    void setValue(const rtl::Variant& v);

private:
    friend class Query;
    Query* query_ = nullptr;
    QString name_;
    FieldType dataType_ = ftUnknown;
    int index_ = 0;
};

// Locate options.
enum LocateOption { loCaseInsensitive = 1, loPartialKey = 2 };

class Query {
public:
    // The database is looked up by alias in the session "Default" when the query needs its
    // connection; an alias nobody registered raises EDatabaseError "Database 'X' not found".
    explicit Query(QString databaseName = QStringLiteral("Data_Base"));
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Name used in messages ("Q_Material: Field 'X' not found").
    QString name;

    const QString& databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name);

    // Statement lines; the text sent is the lines joined with line breaks. Changing them (setSql,
    // or sql() followed by any open/exec/prepare) closes the query and discovers the parameters again
    // from the text (":name"; "::" is one literal colon), keeping the values of parameters whose
    // names stay.
    QStringList& sql();
    void setSql(const QStringList& lines);
    QString sqlText() const;

    Params& params();
    Param& paramByName(const QString& name);
    Param* findParam(const QString& name);

    std::function<void(Query&)> beforeOpen;
    std::function<void(Query&)> afterOpen;
    std::function<void(Query&)> afterScroll;

    void prepare();  // translates and prepares without running (parameters known, errors raised)
    void open();     // runs the SELECT and moves to the first row; raises on an empty statement
    void close();
    void execSQL();  // runs a statement without result set
    bool active() const;
    long long rowsAffected() const;

    bool eof() const;
    bool bof() const;
    bool isEmpty() const;
    void first();
    void next();
    void prior();
    void last();
    int recNo() const;        // 0-based current row, -1 when empty
    void moveTo(int row);     // fetches up to that row when needed
    int recordCount();        // fetches every row

    // Rows arrive as they are read: the fetched count grows on demand (grids page through it).
    int fetchedCount() const;
    bool allFetched() const;
    int fetchMore(int rows);  // returns how many arrived

    int fieldCount() const;
    Field& field(int index);
    Field& fieldByName(const QString& name);  // raises EDatabaseError "<name>: Field 'X' not found"
    Field* findField(const QString& name);    // case-insensitive
    QStringList fieldNames() const;
    rtl::Variant valueAt(int row, int column);  // fetched row access for models

    // Moves to the first row whose field equals value; true when found.
    bool locate(const QString& fieldName, const rtl::Variant& value, int options = 0);

    // Cached updates: a row edited through Field::setValue keeps the new value until the query closes.
    void setCachedValue(int row, int column, const rtl::Variant& v);

    struct Impl;

private:
    friend class Field;
    friend class Database;
    friend void detachQuery(Query& q);
    void syncSql();
    Database& database();
    void ensureCursor(bool running);
    void bindAndNotify();
    void storeRow();
    void releaseCursor();
    void resetState();
    bool fetchOne();
    void checkActive() const;
    void scrolled();

    QString databaseName_;
    std::unique_ptr<Impl> d_;
};

// Test hook: sees every statement and its bound values exactly as sent (databaseName as the query
// names it; the text after "::" became ":"; binds in the engine's order, an empty text as Null), just
// before it runs, on the thread that runs it. Nothing is logged.
class StatementObserver {
public:
    virtual ~StatementObserver();
    virtual void statementSent(const QString& databaseName, const QString& sql,
                               const QList<QPair<QString, rtl::Variant>>& binds) = 0;
};
void setStatementObserver(StatementObserver* observer);  // nullptr removes it

}  // namespace db
