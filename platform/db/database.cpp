// Sessions, databases by alias, connection handles and parameters.

#include "platform/db/db.h"
#include "platform/db/db_internal.h"

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>

namespace db {

// ---------------------------------------------------------------------------------------------
// Handles. Every open connection of a Database is one ConnectionHandle; a registry maps the raw
// pointers handed out by handle() back to live handles, so a stale or foreign pointer is refused
// instead of being dereferenced.

namespace {

// The registry and the default session are never destroyed: databases and handles held by
// objects freed during process exit (a plug-in unloaded late) must still find them.
std::mutex& registryMutex()
{
    // Heap-allocated and never deleted, so the object survives static destruction.
    static auto* m = new std::mutex;
    return *m;
}

std::unordered_map<const ConnectionHandle*, std::weak_ptr<ConnectionHandle>>& registry()
{
    static auto* r = new std::unordered_map<const ConnectionHandle*, std::weak_ptr<ConnectionHandle>>;
    return *r;
}

std::shared_ptr<ConnectionHandle> lookupHandle(DbHandle h)
{
    std::lock_guard lock(registryMutex());
    // An unknown pointer gives nullptr, and so does a pointer whose handle has already been freed,
    // because lock() on the expired weak_ptr returns empty.
    auto it = registry().find(h);
    if (it == registry().end())
        return nullptr;
    return it->second.lock();
}

}  // namespace

ConnectionHandle::~ConnectionHandle()
{
    std::lock_guard lock(registryMutex());
    auto it = registry().find(this);
    // The handle is already dying, so its weak reference has expired. Erasing the entry drops that
    // weak reference, and the make_shared allocation can then be freed.
    if (it != registry().end() && it->second.expired())
        registry().erase(it);
}

std::shared_ptr<ConnectionHandle> ConnectionHandle::create(std::shared_ptr<driver::Connection> c, Session* s)
{
    auto h = std::make_shared<ConnectionHandle>();
    h->connection = std::move(c);
    h->session = s;
    std::lock_guard lock(registryMutex());
    // Registered under the lock before the handle is returned, so handle() never yields a pointer
    // that lookupHandle cannot find.
    registry()[h.get()] = h;
    return h;
}

rtl::EDatabaseError driverError(const driver::Error& e)
{
    // Carries the driver's UTF-8 message and its error code into the platform exception.
    return rtl::EDatabaseError(QString::fromUtf8(e.what()), e.code());
}

// ---------------------------------------------------------------------------------------------
// Session

Session::Session(QString name) : name_(std::move(name)) {}

Session::~Session() = default;

Session& Session::defaultSession()
{
    static auto* s = new Session(QStringLiteral("Default"));
    return *s;
}

Database* Session::findDatabase(const QString& alias) const
{
    std::lock_guard lock(mutex_);
    // Linear and case-insensitive. The Database constructor refuses aliases that differ only in
    // case, so at most one entry can match.
    for (Database* d : databases_)
        if (d->databaseName().compare(alias, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Database

Database::Database(QString alias, Session& session) : alias_(std::move(alias)), session_(session)
{
    std::lock_guard lock(session_.mutex_);
    // The duplicate check throws before push_back, so a rejected Database is never registered. Its
    // destructor does not run, so there is nothing to remove.
    for (Database* d : session_.databases_)
        if (d->alias_.compare(alias_, Qt::CaseInsensitive) == 0)
            throw rtl::EDatabaseError(QStringLiteral("Duplicate database name '%1'").arg(alias_));
    session_.databases_.push_back(this);
}

Database::~Database()
{
    try {
        close();
    } catch (...) {
        // A destructor never throws; closing datasets and handles does not fail in practice.
    }
    // Datasets that stayed registered (none after close) must not keep a pointer to us.
    {
        // Our own mutex is released before the session's is taken, so the destructor never holds
        // both locks.
        std::lock_guard lock(mutex_);
        for (Query* q : queries_)
            detachQuery(*q);
        queries_.clear();
    }
    std::lock_guard lock(session_.mutex_);
    auto& v = session_.databases_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

QString Database::paramValue(const QString& name) const
{
    for (const QString& line : params_) {
        // Splits at the first '=' only: "PASSWORD=a=b" gives "a=b". A line with no '=' is all key,
        // and its value is empty.
        const qsizetype eq = line.indexOf(u'=');
        const QString key = eq < 0 ? line : line.left(eq);
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return QString();
}

bool Database::connected() const
{
    std::lock_guard lock(mutex_);
    return own_ != nullptr || adopted_ != nullptr;
}

void Database::open()
{
    std::lock_guard lock(mutex_);
    // Opening an already connected database does nothing, whether it owns or adopted its
    // connection.
    if (own_ || adopted_)
        return;
    driver::ConnectParams params;
    params.server = paramValue(QStringLiteral("SERVER NAME")).toStdString();
    params.user = paramValue(QStringLiteral("USER NAME")).toStdString();
    params.password = paramValue(QStringLiteral("PASSWORD")).toStdString();
    std::shared_ptr<driver::Connection> c;
    try {
        // Driver errors are rethrown as EDatabaseError, so callers see a single exception type.
        c = driver::connect(params);
    } catch (const driver::Error& e) {
        throw driverError(e);
    }
    // The handler below runs while mutex_ is still held. Other threads wait until it finishes,
    // while queries on this thread can re-enter the recursive lock.
    own_ = ConnectionHandle::create(std::move(c), &session_);
    // The connection stays open when the handler fails; the error reaches whoever opened it.
    if (afterConnect)
        afterConnect(*this);
}

void Database::close()
{
    closeDataSets();
    std::lock_guard lock(mutex_);
    // Dropping own_ frees the connection only when no other Database has adopted it, because an
    // adopter's adoptedRef_ keeps it alive.
    own_.reset();
    adopted_ = nullptr;
    adoptedRef_.reset();
}

void Database::closeDataSets()
{
    std::vector<Query*> open;
    {
        std::lock_guard lock(mutex_);
        // A snapshot is taken under the lock and closed without it, so queries_ can change while
        // the queries close.
        open = queries_;
    }
    for (Query* q : open)
        q->close();
}

DbHandle Database::handle() const
{
    std::lock_guard lock(mutex_);
    // Whichever is set is returned. open() and setHandle never leave both own_ and adopted_ set.
    return own_ ? own_.get() : adopted_;
}

void Database::setHandle(DbHandle h)
{
    if (h == nullptr) {
        close();
        return;
    }
    // Re-adopting the current handle returns early, which keeps the open datasets open.
    if (h == handle())
        return;
    std::shared_ptr<ConnectionHandle> ref = lookupHandle(h);
    if (!ref)
        throw rtl::EDatabaseError(QStringLiteral("Invalid database handle"));
    // Handles cross databases only within one session.
    if (ref->session != &session_)
        throw rtl::EDatabaseError(
            QStringLiteral("Database handle of session '%1' cannot be used in session '%2'")
                .arg(ref->session->name(), session_.name()));
    // Closing first shuts the datasets and releases any previous connection before the new one is
    // adopted.
    close();
    std::lock_guard lock(mutex_);
    adopted_ = h;
    adoptedRef_ = std::move(ref);
}

std::shared_ptr<driver::Connection> Database::connection()
{
    std::lock_guard lock(mutex_);
    // Opens lazily. Because the mutex is recursive, open() can take it again on this thread.
    if (!own_ && !adopted_)
        open();
    return own_ ? own_->connection : adoptedRef_->connection;
}

void Database::registerQuery(Query* q)
{
    std::lock_guard lock(mutex_);
    // Registering the same query twice keeps one entry.
    if (std::find(queries_.begin(), queries_.end(), q) == queries_.end())
        queries_.push_back(q);
}

void Database::unregisterQuery(Query* q)
{
    std::lock_guard lock(mutex_);
    queries_.erase(std::remove(queries_.begin(), queries_.end(), q), queries_.end());
}

// ---------------------------------------------------------------------------------------------
// Param

void Param::setValue(const rtl::Variant& v)
{
    // The value is always stored, but the type is inferred only while it is ftUnknown. After
    // setValue(5), a later setValue("x") leaves the type ftInteger.
    value_ = v;
    if (dataType_ != ftUnknown)
        return;
    switch (v.type()) {
    case rtl::VarType::Integer: dataType_ = ftInteger; break;
    case rtl::VarType::Double: dataType_ = ftFloat; break;
    case rtl::VarType::String: dataType_ = ftString; break;
    case rtl::VarType::DateTime: dataType_ = ftDateTime; break;
    case rtl::VarType::Boolean: dataType_ = ftBoolean; break;
    case rtl::VarType::Empty:
    // Empty and Null leave the type unknown, so a later typed value can still set it.
    case rtl::VarType::Null: break;
    }
}

void Param::clear()
{
    value_ = rtl::Variant::null();
}

void Param::setAsString(const QString& v)
{
    dataType_ = ftString;
    value_ = rtl::Variant(v);
}

void Param::setAsInteger(int v)
{
    dataType_ = ftInteger;
    value_ = rtl::Variant(v);
}

void Param::setAsFloat(double v)
{
    dataType_ = ftFloat;
    value_ = rtl::Variant(v);
}

void Param::setAsDate(double dayNumber)
{
    dataType_ = ftDate;
    // The time of day is dropped with floor: 45000.75 gives 45000, and -1.25 gives -2.
    value_ = rtl::Variant::fromDateTime(std::floor(dayNumber));
}

void Param::setAsDateTime(double dayNumber)
{
    dataType_ = ftDateTime;
    value_ = rtl::Variant::fromDateTime(dayNumber);
}

QString Param::asString() const
{
    // A Null parameter reads as empty text instead of raising.
    return rtl::VarToStr(value_);
}

Param* Params::findParam(const QString& name)
{
    for (Param& p : items_)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

Param& Params::paramByName(const QString& name)
{
    if (Param* p = findParam(name))
        return *p;
    throw rtl::EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

// ---------------------------------------------------------------------------------------------
// Statement observer

namespace {
std::atomic<StatementObserver*> g_observer{nullptr};
}

StatementObserver::~StatementObserver()
{
    StatementObserver* self = this;
    // Clears the global only when it still points to this observer, so destroying a replaced
    // observer leaves its successor in place.
    g_observer.compare_exchange_strong(self, nullptr);
}

void setStatementObserver(StatementObserver* observer)
{
    g_observer.store(observer);
}

StatementObserver* statementObserver()
{
    return g_observer.load();
}

}  // namespace db
