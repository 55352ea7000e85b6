// Queries: SQL lines, parameters found in the text, rows fetched on demand, fields with kinds.

#include "platform/db/db.h"
#include "platform/db/db_internal.h"

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

#include <cmath>

namespace db {

namespace {

// isLetterOrNumber also accepts non-ASCII letters and digits. "=" is not allowed, so the PL/SQL
// ":=" is never taken for a parameter.
bool isParamChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

struct ParsedSql {
    QString text;        // what the engine receives: "::" became ":"
    QStringList names;   // distinct parameter names in order of first appearance
};

// Finds ":name" parameters outside string literals, quoted identifiers and comments.
ParsedSql parseSql(const QString& in)
{
    ParsedSql out;
    out.text.reserve(in.size());
    const qsizetype n = in.size();
    qsizetype i = 0;
    // Appends in[i, end) unchanged, with end clamped to the input length, and moves i to end.
    auto copyUntil = [&](qsizetype end) {
        end = std::min(end, n);
        out.text += QStringView(in).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = in[i];
        const QChar next = i + 1 < n ? in[i + 1] : QChar();
        if (c == u'\'' || c == u'"') {
            // Doubled quotes inside a literal close and reopen it, which this loop handles as is.
            qsizetype end = in.indexOf(c, i + 1);
            // An unclosed quote copies the rest of the text. 'it''s' is copied as 'it' and then
            // 's' as a second literal.
            copyUntil(end < 0 ? n : end + 1);
        } else if (c == u'-' && next == u'-') {
            qsizetype end = in.indexOf(u'\n', i + 2);
            // The newline itself is left for the ordinary branch to copy.
            copyUntil(end < 0 ? n : end);
        } else if (c == u'/' && next == u'*') {
            qsizetype end = in.indexOf(QStringLiteral("*/"), i + 2);
            // An unterminated block comment takes the rest of the text, so no parameters are found
            // after it.
            copyUntil(end < 0 ? n : end + 2);
        } else if (c == u':' && next == u':') {
            // "a::b" is sent as "a:b" and yields no parameter.
            out.text += u':';
            i += 2;
        } else if (c == u':' && isParamChar(next)) {
            qsizetype end = i + 1;
            while (end < n && isParamChar(in[end]))
                ++end;
            const QString name = in.mid(i + 1, end - i - 1);
            bool seen = false;
            for (const QString& s : out.names)
                seen = seen || s.compare(name, Qt::CaseInsensitive) == 0;
            if (!seen)
                out.names << name;
            // The ":name" is copied verbatim; the engine sees the same bind name.
            copyUntil(end);
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

FieldType fieldTypeOf(driver::ColumnKind k)
{
    switch (k) {
    case driver::ColumnKind::Float: return ftFloat;
    case driver::ColumnKind::DateTime: return ftDateTime;
    case driver::ColumnKind::String: return ftString;
    case driver::ColumnKind::Memo: return ftMemo;
    case driver::ColumnKind::Blob: return ftBlob;
    }
    return ftUnknown;
}

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Numeric and date values keep their type only in Float and DateTime columns. Text there, and any
// value in other kinds, becomes a string; Real 2.5 in a String column gives "2.5". Empty text
// counts as NULL in isNull, so it comes back as null.
rtl::Variant fromDriver(const driver::Value& v, driver::ColumnKind kind)
{
    using T = driver::Value::Type;
    if (v.isNull())
        return rtl::Variant::null();
    switch (kind) {
    case driver::ColumnKind::Float:
        if (v.type() != T::Text)
            return rtl::Variant(v.asReal());
        break;
    case driver::ColumnKind::DateTime:
        if (v.type() != T::Text)
            return rtl::Variant::fromDateTime(v.asReal());
        break;
    default: break;
    }
    return rtl::Variant(v.type() == T::Text ? fromUtf8(v.asText()) : fromUtf8(v.toString()));
}

// Converts by the value's own type rather than a column kind, giving the observer what was
// actually bound.
rtl::Variant observed(const driver::Value& v)
{
    using T = driver::Value::Type;
    if (v.isNull())
        return rtl::Variant::null();
    switch (v.type()) {
    case T::Integer: return rtl::Variant(static_cast<std::int64_t>(v.asInteger()));
    case T::Real: return rtl::Variant(v.asReal());
    case T::Date: return rtl::Variant::fromDateTime(v.asReal());
    case T::Text: return rtl::Variant(fromUtf8(v.asText()));
    case T::Null: break;
    }
    return rtl::Variant::null();
}

// The type a parameter of that field type is bound as (a NULL keeps it for drivers that type binds).
driver::Value::Type bindType(FieldType t)
{
    using T = driver::Value::Type;
    // ftUnknown gives Null, so a NULL of unknown type carries no type. Every type not listed binds
    // as Text.
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftBoolean: return T::Integer;
    case ftFloat:
    case ftCurrency:
    case ftBCD: return T::Real;
    case ftDate:
    case ftTime:
    case ftDateTime: return T::Date;
    case ftUnknown: return T::Null;
    default: return T::Text;
    }
}

driver::Value toDriver(const Param& p)
{
    if (p.isNull())
        return driver::Value::nullOf(bindType(p.dataType()));
    const rtl::Variant& v = p.value();
    FieldType t = p.dataType();
    // An untyped parameter takes its type from its value; a Double variant binds as Real, and
    // anything unmatched binds through toString.
    if (t == ftUnknown) {
        switch (v.type()) {
        case rtl::VarType::Integer: t = ftInteger; break;
        case rtl::VarType::Double: t = ftFloat; break;
        case rtl::VarType::DateTime: t = ftDateTime; break;
        case rtl::VarType::Boolean: t = ftBoolean; break;
        default: t = ftString; break;
        }
    }
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: return driver::Value(static_cast<std::int64_t>(v.toInt64()));
    case ftBoolean: return driver::Value(static_cast<std::int64_t>(v.toBool() ? 1 : 0));
    case ftFloat:
    case ftCurrency:
    case ftBCD: return driver::Value(v.toDouble());
    // ftDate drops the time with floor, so 45000.75 binds as 45000. ftTime keeps the whole value,
    // date part included.
    case ftDate: return driver::Value::date(std::floor(v.toDateTime()));
    case ftTime:
    case ftDateTime: return driver::Value::date(v.toDateTime());
    // The string is converted to UTF-8 here, and an empty string arrives at the driver as NULL.
    default: return driver::Value(v.toString().toStdString());
    }
}

}  // namespace

struct Query::Impl {
    QStringList lines;
    // Together with parsedFrom, this lets syncSql skip reparsing while the joined SQL text is
    // unchanged.
    bool parsed = false;
    QString parsedFrom;  // the text the parameters were found in
    QString sentText;
    Params params;

    Database* db = nullptr;  // set while active (registered with it)
    // The connection the cursor was prepared on; ensureCursor prepares again when the database
    // returns a different one.
    std::shared_ptr<driver::Connection> conn;
    std::unique_ptr<driver::Cursor> cursor;
    // True when no cursor exists or it has no more rows; fetchOne stops there.
    bool cursorDone = true;

    std::vector<driver::ColumnKind> kinds;
    std::vector<Field> fields;
    // Every fetched row stays cached, and navigation moves within this cache, fetching only
    // forward.
    std::vector<std::vector<rtl::Variant>> rows;
    bool active = false;
    bool eof = true;
    bool bof = true;
    // Index into rows, or -1 when no row is current.
    int cur = -1;
    // Stays -1 until an execSQL succeeds, and keeps its last value after a failure.
    long long rowsAffected = -1;
};

void detachQuery(Query& q)
{
    // Called with the database going away: the query must not unregister from it later.
    q.d_->db = nullptr;
}

// ---------------------------------------------------------------------------------------------

Query::Query(QString databaseName) : databaseName_(std::move(databaseName)), d_(std::make_unique<Impl>()) {}

Query::~Query()
{
    // close() unregisters from the database, so the database keeps no pointer to this query.
    close();
}

void Query::setDatabaseName(const QString& name)
{
    // Dropping the cursor and connection makes the next use prepare against the newly named
    // database.
    close();
    d_->cursor.reset();
    d_->conn.reset();
    databaseName_ = name;
}

QStringList& Query::sql()
{
    // Edits to the returned list are noticed lazily: syncSql compares the joined text the next
    // time params, open, prepare or execSQL runs.
    return d_->lines;
}

void Query::setSql(const QStringList& lines)
{
    d_->lines = lines;
    syncSql();
}

QString Query::sqlText() const
{
    return d_->lines.join(u'\n');
}

void Query::syncSql()
{
    const QString text = sqlText();
    if (d_->parsed && text == d_->parsedFrom)
        return;
    // A changed text discards any open result and prepared cursor. The parameters are then rebuilt
    // in their new order, with same-named ones keeping their type and value under the new
    // spelling.
    close();
    d_->cursor.reset();
    d_->conn.reset();
    ParsedSql p = parseSql(text);
    Params fresh;
    for (const QString& name : p.names) {
        if (Param* old = d_->params.findParam(name)) {
            Param kept = *old;
            Param np(name);
            np.setDataType(kept.dataType());
            np.setValue(kept.value());
            fresh.add(std::move(np));
        } else {
            fresh.add(Param(name));
        }
    }
    d_->params = std::move(fresh);
    d_->sentText = std::move(p.text);
    d_->parsedFrom = text;
    d_->parsed = true;
}

Params& Query::params()
{
    syncSql();
    return d_->params;
}

Param& Query::paramByName(const QString& name)
{
    return params().paramByName(name);
}

Param* Query::findParam(const QString& name)
{
    return params().findParam(name);
}

Database& Query::database()
{
    // The database is looked up by name in the default session on every call, which throws when no
    // database has that name.
    Database* db = Session::defaultSession().findDatabase(databaseName_);
    if (!db)
        throw rtl::EDatabaseError(QStringLiteral("Database '%1' not found").arg(databaseName_));
    return *db;
}

// An existing cursor is reused only if it was prepared on the connection object the database
// returns now. running is true for open and execSQL; only then is a refused prepare reported to
// the observer.
void Query::ensureCursor(bool running)
{
    syncSql();
    // SQL that is only whitespace counts as no statement.
    if (rtl::Trim(d_->sentText).isEmpty())
        throw rtl::EDatabaseError(QStringLiteral("No SQL statement available"));
    std::shared_ptr<driver::Connection> conn = database().connection();
    if (d_->cursor && d_->conn == conn)
        return;
    d_->cursor.reset();
    d_->conn = conn;
    try {
        d_->cursor = conn->prepare(d_->sentText.toStdString());
    } catch (const driver::Error& e) {
        // The connection is cleared so that cursor and connection are both empty after a failed
        // prepare.
        d_->conn.reset();
        // A statement refused while being prepared was still sent: the observer sees it with
        // the values it would have been bound with.
        if (StatementObserver* o = running ? statementObserver() : nullptr) {
            QList<QPair<QString, rtl::Variant>> seen;
            for (const Param& p : d_->params)
                seen.append({p.name(), observed(toDriver(p))});
            o->statementSent(databaseName_, d_->sentText, seen);
        }
        throw driverError(e);
    }
}

void Query::bindAndNotify()
{
    driver::Cursor& c = *d_->cursor;
    QList<QPair<QString, rtl::Variant>> seen;
    const std::vector<std::string>& names = c.paramNames();
    // Earlier bindings are cleared first so values from a previous run cannot survive.
    c.clearBindings();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QString name = fromUtf8(names[i]);
        const Param* p = d_->params.findParam(name);
        const driver::Value v = p ? toDriver(*p) : driver::Value();
        // Binding follows the cursor's paramNames order, looking each name up in params; a name
        // with no Param binds NULL. The observer is told after binding and before execution.
        c.bind(i, v);
        seen.append({name, observed(v)});
    }
    if (StatementObserver* o = statementObserver())
        o->statementSent(databaseName_, d_->sentText, seen);
}

void Query::prepare()
{
    ensureCursor(false);
}

void Query::open()
{
    syncSql();
    // Opening an active query does nothing, not even a re-run.
    if (d_->active)
        return;
    if (rtl::Trim(d_->sentText).isEmpty())
        throw rtl::EDatabaseError(QStringLiteral("No SQL statement available"));
    if (beforeOpen)
        beforeOpen(*this);
    // ensureCursor calls syncSql again, so SQL that beforeOpen changed is parsed before it is
    // prepared.
    ensureCursor(true);
    try {
        // A statement without a result set is refused before anything is bound or run.
        if (!d_->cursor->isQuery())
            throw rtl::EDatabaseError(QStringLiteral("Error creating cursor handle"));
        bindAndNotify();
        d_->cursor->execute();
        d_->cursorDone = false;
        // Only the first row is fetched here, so eof and isEmpty are known at open; later rows are
        // fetched on demand.
        const bool got = d_->cursor->fetch();
        const int n = d_->cursor->columnCount();
        d_->kinds.clear();
        d_->fields.clear();
        d_->fields.reserve(static_cast<size_t>(n));
        QStringList used;
        for (int i = 0; i < n; ++i) {
            // Repeated names get "_1", "_2"... as the original layer named them.
            const QString base = fromUtf8(d_->cursor->columnName(i));
            QString name = base;
            // Names compare case-insensitively; columns ID, ID, id become ID, ID_1, id_2.
            for (int k = 1; used.contains(name, Qt::CaseInsensitive); ++k)
                name = base + u'_' + QString::number(k);
            used << name;
            d_->kinds.push_back(d_->cursor->columnKind(i));
            Field f;
            f.query_ = this;
            f.name_ = name;
            f.dataType_ = fieldTypeOf(d_->kinds.back());
            f.index_ = i;
            d_->fields.push_back(std::move(f));
        }
        d_->rows.clear();
        if (got)
            storeRow();
        else
            releaseCursor();
    } catch (const driver::Error& e) {
        // On any failure the query is left inactive with no rows or fields; driver errors are
        // converted and all others rethrown.
        resetState();
        throw driverError(e);
    } catch (...) {
        resetState();
        throw;
    }
    d_->active = true;
    d_->cur = d_->rows.empty() ? -1 : 0;
    d_->bof = true;
    d_->eof = d_->rows.empty();
    // The query is registered only after everything has succeeded.
    d_->db = &database();
    d_->db->registerQuery(this);
    if (afterOpen)
        afterOpen(*this);
    // afterScroll fires only when there is a row to be on.
    if (!d_->rows.empty() && afterScroll)
        afterScroll(*this);
}

void Query::storeRow()
{
    const driver::Cursor& c = *d_->cursor;
    std::vector<rtl::Variant> row;
    row.reserve(d_->kinds.size());
    for (size_t i = 0; i < d_->kinds.size(); ++i)
        row.push_back(fromDriver(c.column(static_cast<int>(i)), d_->kinds[i]));
    d_->rows.push_back(std::move(row));
}

void Query::releaseCursor()
{
    // Only the cursor goes; the connection stays with the query.
    d_->cursorDone = true;
    d_->cursor.reset();
}

// The connection, parameters, SQL and rowsAffected are left as they are.
void Query::resetState()
{
    d_->cursor.reset();
    d_->cursorDone = true;
    d_->rows.clear();
    d_->fields.clear();
    d_->kinds.clear();
    d_->active = false;
    d_->cur = -1;
    d_->bof = d_->eof = true;
}

// Fetches and caches one more row. Returns false when inactive, exhausted or without a cursor;
// after a driver error the cursor is gone, so later calls return false.
bool Query::fetchOne()
{
    if (!d_->active || d_->cursorDone || !d_->cursor)
        return false;
    try {
        if (d_->cursor->fetch()) {
            storeRow();
            return true;
        }
    } catch (const driver::Error& e) {
        releaseCursor();
        throw driverError(e);
    }
    releaseCursor();
    return false;
}

void Query::close()
{
    // Unregistering happens even for an inactive query; an inactive one keeps a cursor made by
    // prepare() together with its connection.
    if (d_->db) {
        d_->db->unregisterQuery(this);
        d_->db = nullptr;
    }
    if (!d_->active)
        return;
    resetState();
    // The connection is kept only with a prepared cursor; a result cursor is gone now.
    d_->conn.reset();
}

void Query::execSQL()
{
    syncSql();
    // Any open result is closed first. A cursor from prepare() on the same connection is reused,
    // and then dropped afterwards, so it serves only one execSQL. Rows of a query run this way are
    // never read.
    close();
    ensureCursor(true);
    try {
        bindAndNotify();
        d_->cursor->execute();
        d_->rowsAffected = d_->cursor->rowsAffected();
    } catch (const driver::Error& e) {
        d_->cursor.reset();
        throw driverError(e);
    } catch (...) {
        d_->cursor.reset();
        throw;
    }
    // The engine keeps prepared statements cached; holding ours would only keep it busy.
    d_->cursor.reset();
    d_->conn.reset();
}

bool Query::active() const
{
    return d_->active;
}

long long Query::rowsAffected() const
{
    return d_->rowsAffected;
}

bool Query::eof() const
{
    return d_->eof;
}

bool Query::bof() const
{
    return d_->bof;
}

bool Query::isEmpty() const
{
    return d_->rows.empty();
}

void Query::checkActive() const
{
    if (!d_->active) {
        // The message is prefixed with the query's name when it has one.
        const QString prefix = name.isEmpty() ? QString() : name + QStringLiteral(": ");
        throw rtl::EDatabaseError(prefix + QStringLiteral("Cannot perform this operation on a closed dataset"));
    }
}

void Query::scrolled()
{
    if (afterScroll)
        afterScroll(*this);
}

void Query::first()
{
    checkActive();
    d_->bof = true;
    // On an empty dataset, bof and eof are both true and cur stays -1.
    d_->eof = d_->rows.empty();
    if (d_->rows.empty())
        return;
    d_->cur = 0;
    scrolled();
}

void Query::next()
{
    checkActive();
    if (d_->rows.empty()) {
        d_->eof = true;
        return;
    }
    // Moves within the cache, or fetches one more row. At the end only eof is set, cur stays on
    // the last row and afterScroll does not fire.
    if (d_->cur + 1 < static_cast<int>(d_->rows.size()) || fetchOne()) {
        ++d_->cur;
        d_->bof = false;
        d_->eof = false;
        scrolled();
    } else {
        d_->eof = true;
    }
}

void Query::prior()
{
    checkActive();
    // On the first row, only bof is set and nothing scrolls.
    if (d_->cur <= 0) {
        d_->bof = true;
        return;
    }
    --d_->cur;
    d_->bof = false;
    d_->eof = false;
    scrolled();
}

void Query::last()
{
    checkActive();
    // Every remaining row is fetched before moving to the last one.
    while (fetchOne()) {
    }
    d_->eof = true;
    if (d_->rows.empty()) {
        d_->bof = true;
        return;
    }
    d_->bof = false;
    d_->cur = static_cast<int>(d_->rows.size()) - 1;
    scrolled();
}

int Query::recNo() const
{
    // Zero-based, or -1 for an empty dataset.
    return d_->rows.empty() ? -1 : d_->cur;
}

void Query::moveTo(int row)
{
    checkActive();
    if (d_->rows.empty() || row < 0)
        return;
    // Fetches until the row is cached or the cursor runs out. Past the end, cur is clamped to the
    // last row and eof is set; with 3 rows, moveTo(5) gives cur 2 and eof true. afterScroll fires
    // even then, and a negative row is ignored.
    while (row >= static_cast<int>(d_->rows.size()) && fetchOne()) {
    }
    const int last = static_cast<int>(d_->rows.size()) - 1;
    d_->cur = std::min(row, last);
    d_->bof = false;
    d_->eof = row > last;
    scrolled();
}

int Query::recordCount()
{
    if (!d_->active)
        return 0;
    // Counting fetches every remaining row.
    while (fetchOne()) {
    }
    return static_cast<int>(d_->rows.size());
}

int Query::fetchedCount() const
{
    return static_cast<int>(d_->rows.size());
}

bool Query::allFetched() const
{
    // Also true before any open, since cursorDone starts true.
    return d_->cursorDone;
}

int Query::fetchMore(int rows)
{
    int got = 0;
    // Returns the number actually fetched: fewer at the end, and 0 when rows is 0 or less.
    while (got < rows && fetchOne())
        ++got;
    return got;
}

int Query::fieldCount() const
{
    return static_cast<int>(d_->fields.size());
}

Field& Query::field(int index)
{
    if (index < 0 || index >= fieldCount())
        throw rtl::EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return d_->fields[static_cast<size_t>(index)];
}

Field* Query::findField(const QString& fieldName)
{
    // A linear case-insensitive search over the de-duplicated names; the first match wins.
    for (Field& f : d_->fields)
        if (f.name_.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

Field& Query::fieldByName(const QString& fieldName)
{
    if (Field* f = findField(fieldName))
        return *f;
    const QString prefix = name.isEmpty() ? QString() : name + QStringLiteral(": ");
    throw rtl::EDatabaseError(prefix + QStringLiteral("Field '%1' not found").arg(fieldName));
}

QStringList Query::fieldNames() const
{
    QStringList out;
    for (const Field& f : d_->fields)
        out << f.name_;
    return out;
}

rtl::Variant Query::valueAt(int row, int column)
{
    // Fetches as needed. Outside the rows or columns, the result is null rather than an error.
    while (row >= static_cast<int>(d_->rows.size()) && fetchOne()) {
    }
    if (row < 0 || row >= static_cast<int>(d_->rows.size()) || column < 0 || column >= fieldCount())
        return rtl::Variant::null();
    return d_->rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

namespace {

bool locateMatch(const rtl::Variant& value, const rtl::Variant& key, int options)
{
    // A null or empty key matches only null values.
    if (key.isNull() || key.isEmpty())
        return value.isNull();
    if (value.isNull())
        return false;
    // Strings compare as text under the options; every other value compares numerically, and a
    // failed conversion counts as no match.
    if (value.type() == rtl::VarType::String) {
        const QString a = value.toString();
        const QString b = rtl::VarToStr(key);
        const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return (options & loPartialKey) ? a.startsWith(b, cs) : a.compare(b, cs) == 0;
    }
    try {
        return value.toDouble() == key.toDouble();
    } catch (const rtl::Exception&) {
        return false;
    }
}

}  // namespace

bool Query::locate(const QString& fieldName, const rtl::Variant& value, int options)
{
    checkActive();
    const int col = fieldByName(fieldName).index();
    // Scans from the first row, fetching as it goes. Only a match changes the current row; when
    // nothing matches, the position is kept and false is returned.
    for (int row = 0;; ++row) {
        if (row >= static_cast<int>(d_->rows.size()) && !fetchOne())
            return false;
        if (locateMatch(d_->rows[static_cast<size_t>(row)][static_cast<size_t>(col)], value, options)) {
            d_->cur = row;
            d_->bof = false;
            d_->eof = false;
            scrolled();
            return true;
        }
    }
}

void Query::setCachedValue(int row, int column, const rtl::Variant& v)
{
    checkActive();
    while (row >= static_cast<int>(d_->rows.size()) && fetchOne()) {
    }
    if (row < 0 || row >= static_cast<int>(d_->rows.size()) || column < 0 || column >= fieldCount())
        throw rtl::EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(row < 0 ? row : column));
    d_->rows[static_cast<size_t>(row)][static_cast<size_t>(column)] = v;
}

// ---------------------------------------------------------------------------------------------
// Field

rtl::Variant Field::value() const
{
    query_->checkActive();
    const Query::Impl& d = *query_->d_;
    // Reads the current row from the cache; null when there is none.
    if (d.rows.empty() || d.cur < 0)
        return rtl::Variant::null();
    return d.rows[static_cast<size_t>(d.cur)][static_cast<size_t>(index_)];
}

bool Field::isNull() const
{
    const rtl::Variant v = value();
    // An empty variant counts as null too.
    return v.isNull() || v.isEmpty();
}

QString Field::asString() const
{
    const rtl::Variant v = value();
    switch (v.type()) {
    case rtl::VarType::Empty:
    case rtl::VarType::Null: return QString();
    case rtl::VarType::Double: return rtl::FloatToStr(v.toDouble());
    case rtl::VarType::DateTime: return rtl::DateTimeToStr(v.toDateTime());
    default: return v.toString();
    }
}

int Field::asInteger() const
{
    const rtl::Variant v = value();
    switch (v.type()) {
    case rtl::VarType::Empty:
    case rtl::VarType::Null: return 0;
    case rtl::VarType::Double:
    // nearbyint rounds in the current mode, by default to nearest with ties to even, so 2.5 gives
    // 2.
    case rtl::VarType::DateTime: return static_cast<int>(std::nearbyint(v.toDouble()));
    default: return v.toInt();
    }
}

double Field::asFloat() const
{
    const rtl::Variant v = value();
    if (v.isNull() || v.isEmpty())
        return 0;
    // A date gives its day number.
    if (v.type() == rtl::VarType::DateTime)
        return v.toDateTime();
    return v.toDouble();
}

double Field::asDateTime() const
{
    const rtl::Variant v = value();
    if (v.isNull() || v.isEmpty())
        return 0;
    return v.toDateTime();
}

QString Field::displayText() const
{
    return asString();
}

void Field::setValue(const rtl::Variant& v)
{
    query_->checkActive();
    if (query_->d_->cur < 0)
        throw rtl::EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // Writes the current row's cached value through setCachedValue.
    query_->setCachedValue(query_->d_->cur, index_, v);
}

}  // namespace db
