// The database access layer through the real engine on a database file in a temporary folder.

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"
#include "platform/db/statement_recorder.h"
#include "platform/oracle/engine.h"
#include "testing/qt_printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using db::Database;
using db::Query;
using rtl::Variant;

using Recorder = db::StatementRecorder;

// Each test gets a fresh database file and a database "TestDb" in the session "Default".
class DbTest : public ::testing::Test {
protected:
    // Builds a fresh file through the engine itself: three rows, then a Database that only knows
    // the file by its SERVER NAME parameter. The Database is not opened here; the first query that
    // needs it opens the connection, as the afterConnect test shows.
    void SetUp() override
    {
        // A fatal assertion returns from SetUp, and gtest then skips the test body, so no test
        // runs without its folder.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("t.db"));
        oracle::OpenOptions o;
        o.create = true;
        auto c = oracle::Connection::open(path.toStdString(), o);
        // The rows are chosen for later tests: row 1 has every column set, row 2 has a lower-case
        // name and Nulls in born and notes, and row 3 carries a date without a time.
        c->executeScript(
            "CREATE TABLE people (id NUMBER, name VARCHAR2(40), born DATE, notes CLOB);\n"
            "INSERT INTO people VALUES (1, 'Ana', TO_DATE('2020-01-02 10:30:00', 'YYYY-MM-DD HH24:MI:SS'), 'x');\n"
            "INSERT INTO people VALUES (2, 'bruno', NULL, NULL);\n"
            "INSERT INTO people VALUES (3, 'Carla', TO_DATE('1999-12-31', 'YYYY-MM-DD'), NULL);\n");
        // No session is given, so the database joins the default session under the name "TestDb";
        // a second Database with this name in any case throws.
        database = std::make_unique<Database>(QStringLiteral("TestDb"));
        database->params() << QStringLiteral("SERVER NAME=") + path;
    }

    // Looks the database up by the lower-case alias "testdb", so every query through this helper
    // also checks that alias lookup ignores case. It returns a unique_ptr so a test can destroy
    // the query before the database.
    std::unique_ptr<Query> query(const QString& text)
    {
        auto q = std::make_unique<Query>(QStringLiteral("testdb"));
        q->sql() << text;
        return q;
    }

    // Members are destroyed in reverse order, so the Database goes before the path string and the
    // temporary folder that holds its file.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<Database> database;
};

// Returns the text of an rtl::Exception thrown by f; other exception types pass through. The fixed
// "<no exception>" text lets EXPECT_EQ show a readable mismatch when nothing was thrown.
QString messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const rtl::Exception& e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

// ---------------------------------------------------------------------------------------------

TEST_F(DbTest, AliasesMatchWithoutRegardToCase)
{
    // The fixture's Database was built without a session, so it must be found here in the default
    // one.
    auto& session = db::Session::defaultSession();
    EXPECT_EQ(session.name(), QStringLiteral("Default"));
    EXPECT_EQ(session.findDatabase(QStringLiteral("TESTDB")), database.get());
    EXPECT_EQ(session.findDatabase(QStringLiteral("testdb")), database.get());
    EXPECT_EQ(session.findDatabase(QStringLiteral("other")), nullptr);

    auto q = query(QStringLiteral("SELECT name FROM people WHERE id = 1"));
    q->open();
    EXPECT_EQ(q->fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Ana"));
    EXPECT_TRUE(database->connected());

    // The duplicate is refused in the constructor, and the message quotes the name as the second
    // caller spelled it, not as first registered.
    EXPECT_EQ(messageOf([] { Database again(QStringLiteral("TESTDB")); }),
              QStringLiteral("Duplicate database name 'TESTDB'"));

    // An alias that matches nothing is accepted at construction and fails only when the query
    // opens.
    Query lost(QStringLiteral("Nowhere"));
    lost.sql() << QStringLiteral("SELECT 1 FROM DUAL");
    EXPECT_EQ(messageOf([&] { lost.open(); }), QStringLiteral("Database 'Nowhere' not found"));

    // The query is released before the database, so the last check sees the database removed from
    // its session on destruction.
    q.reset();
    database.reset();
    EXPECT_EQ(session.findDatabase(QStringLiteral("TestDb")), nullptr);
}

TEST_F(DbTest, ParamValueIsCaseInsensitiveAndFirstLineWins)
{
    // The two keys differ only in case, so the first line's 12 wins over 7. An empty value and a
    // missing key both yield a null QString, so paramValue cannot tell them apart.
    database->params() << QStringLiteral("DEFAULT COMPANY=12") << QStringLiteral("default company=7")
                       << QStringLiteral("EMPTY=");
    EXPECT_EQ(database->paramValue(QStringLiteral("Default Company")), QStringLiteral("12"));
    EXPECT_EQ(database->paramValue(QStringLiteral("EMPTY")), QString());
    EXPECT_EQ(database->paramValue(QStringLiteral("MISSING")), QString());
}

// The handler runs a statement through the same database from inside itself, so the connection
// must already be usable when afterConnect fires.
TEST_F(DbTest, AfterConnectRunsOnEachOwnConnectionAndItsErrorPropagates)
{
    int runs = 0;
    database->afterConnect = [&](Database& d) {
        EXPECT_EQ(&d, database.get());
        ++runs;
        Query inner(QStringLiteral("TestDb"));
        inner.sql() << QStringLiteral("UPDATE people SET name = 'Ana' WHERE id = 1");
        inner.execSQL();
    };
    auto q = query(QStringLiteral("SELECT COUNT(*) N FROM people"));
    // Reopening the query on a connection that stays up does not run the handler again; only a
    // fresh connection after close() does, which brings runs to 2.
    q->open();  // opens the connection by itself
    EXPECT_EQ(runs, 1);
    q->close();
    q->open();
    EXPECT_EQ(runs, 1);
    database->close();
    EXPECT_FALSE(database->connected());
    database->open();
    EXPECT_EQ(runs, 2);

    database->close();
    // The throwing handler's error reaches the caller of open(), yet the database stays connected:
    // the connection is up before the handler runs and is not torn down when it fails.
    database->afterConnect = [](Database&) { throw rtl::EDatabaseError(QStringLiteral("handler failed")); };
    EXPECT_EQ(messageOf([&] { database->open(); }), QStringLiteral("handler failed"));
    EXPECT_TRUE(database->connected());
}

TEST_F(DbTest, OpeningAMissingFileFailsWithTheEngineText)
{
    Database missing(QStringLiteral("Missing"));
    // The folder "none" does not exist, so the engine cannot open the file, and the error text is
    // the engine's own, starting with "ORA-".
    missing.params() << QStringLiteral("SERVER NAME=") + dir.filePath(QStringLiteral("none/x.db"));
    try {
        missing.open();
        FAIL() << "opened a missing database";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("ORA-"))) << e.message().toStdString();
    }
    EXPECT_FALSE(missing.connected());
}

// The adopter's SERVER NAME points at a file that is never opened; every statement through it can
// only run on the owner's connection.
TEST_F(DbTest, AdoptedHandleSharesTheConnectionWithoutAfterConnect)
{
    int ownRuns = 0, adopterRuns = 0;
    database->afterConnect = [&](Database&) { ++ownRuns; };
    database->open();
    ASSERT_NE(database->handle(), nullptr);

    Database adopter(QStringLiteral("Adopter"));
    // If setHandle connected through these parameters, the open would fail or adopterRuns would
    // rise above 0.
    adopter.params() << QStringLiteral("SERVER NAME=/nonexistent/never-opened.db");
    adopter.afterConnect = [&](Database&) { ++adopterRuns; };
    adopter.setHandle(database->handle());
    EXPECT_TRUE(adopter.connected());
    EXPECT_EQ(adopter.handle(), database->handle());
    EXPECT_EQ(adopter.connection(), database->connection());

    // A write through the owner is seen through the adopter: one connection.
    auto w = query(QStringLiteral("INSERT INTO people (id, name) VALUES (4, 'Davi')"));
    w->execSQL();
    // "ADOPTER" in upper case reaches the database registered as "Adopter", through the same
    // case-insensitive lookup.
    Query r(QStringLiteral("ADOPTER"));
    r.sql() << QStringLiteral("SELECT name FROM people WHERE id = 4");
    r.open();
    EXPECT_EQ(r.field(0).asString(), QStringLiteral("Davi"));
    EXPECT_EQ(adopterRuns, 0);
    EXPECT_EQ(ownRuns, 1);

    // Detaching closes the adopter's datasets and leaves the owner open.
    adopter.setHandle(nullptr);
    EXPECT_FALSE(r.active());
    EXPECT_FALSE(adopter.connected());
    EXPECT_TRUE(database->connected());

    // Re-adopting and then closing the owner keeps the adopter usable.
    adopter.setHandle(database->handle());
    // Closing the owner does not end the connection while the adopter still holds it. The reopened
    // query reads through it, and afterConnect still never runs for the adopter.
    database->close();
    r.open();
    EXPECT_EQ(r.field(0).asString(), QStringLiteral("Davi"));
    EXPECT_EQ(adopterRuns, 0);
}

TEST_F(DbTest, HandlesOfAnotherSessionOrUnknownHandlesAreRefused)
{
    database->open();
    // A second session, local to this test, whose databases must refuse handles from the default
    // session; the message names both sessions.
    db::Session other(QStringLiteral("Other"));
    Database foreign(QStringLiteral("Foreign"), other);
    EXPECT_EQ(messageOf([&] { foreign.setHandle(database->handle()); }),
              QStringLiteral("Database handle of session 'Default' cannot be used in session 'Other'"));
    EXPECT_FALSE(foreign.connected());

    // A handle that is gone (its connection closed) is not dereferenced.
    db::DbHandle stale = database->handle();
    database->close();
    Database late(QStringLiteral("Late"));
    EXPECT_EQ(messageOf([&] { late.setHandle(stale); }), QStringLiteral("Invalid database handle"));
}

// closeDataSets closes every query but keeps the connection; close() does both. A closed query may
// reopen, and that reconnects the database on its own.
TEST_F(DbTest, CloseClosesEveryDatasetFirst)
{
    auto a = query(QStringLiteral("SELECT * FROM people"));
    auto b = query(QStringLiteral("SELECT id FROM people"));
    a->open();
    b->open();
    database->closeDataSets();
    EXPECT_FALSE(a->active());
    EXPECT_FALSE(b->active());
    EXPECT_TRUE(database->connected());
    a->open();
    database->close();
    EXPECT_FALSE(a->active());
    EXPECT_FALSE(database->connected());
    // A query outliving its database closes cleanly.
    a->open();
    database.reset();
    EXPECT_NO_THROW(a->close());
}

// ---------------------------------------------------------------------------------------------

struct DiscoveryCase {
    const char* label;
    const char* text;
    QStringList names;
    const char* sent;
};

TEST_F(DbTest, ParametersAreFoundOutsideLiteralsIdentifiersAndComments)
{
    // In "plain" :a appears twice but is one parameter. In "double colon" the text sent has ::h
    // reduced to :h, and no parameter is found, while the literal 'a::b' is sent unchanged. The
    // unbound :d and :g are Null, so IS NULL keeps each query at one row from DUAL.
    const DiscoveryCase cases[] = {
        {"plain", "SELECT :a X, :B Y, :a Z FROM DUAL", {"a", "B"}, "SELECT :a X, :B Y, :a Z FROM DUAL"},
        {"literal", "SELECT ':x' X FROM DUAL", {}, "SELECT ':x' X FROM DUAL"},
        {"doubled quote", "SELECT 'it''s :f' X FROM DUAL WHERE :g IS NULL", {"g"},
         "SELECT 'it''s :f' X FROM DUAL WHERE :g IS NULL"},
        {"quoted identifier", "SELECT 1 \"A:B\" FROM DUAL", {}, "SELECT 1 \"A:B\" FROM DUAL"},
        {"line comment", "SELECT 1 X FROM DUAL -- :c\nWHERE :d IS NULL", {"d"},
         "SELECT 1 X FROM DUAL -- :c\nWHERE :d IS NULL"},
        {"block comment", "SELECT /* :e */ 2 X FROM DUAL", {}, "SELECT /* :e */ 2 X FROM DUAL"},
        {"double colon", "SELECT 'a::b' X FROM DUAL WHERE ::h IS NULL", {},
         "SELECT 'a::b' X FROM DUAL WHERE :h IS NULL"},
        {"number name", "SELECT :1 X FROM DUAL", {"1"}, "SELECT :1 X FROM DUAL"},
    };
    // Installed for the whole loop and cleared before each open, so finding parameters must send
    // nothing and each open must send exactly one statement.
    Recorder rec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto q = query(QString::fromUtf8(c.text));
        QStringList names;
        for (const db::Param& p : q->params())
            names << p.name();
        EXPECT_EQ(names, c.names);
        rec.clear();
        q->open();
        ASSERT_EQ(rec.sent().size(), 1u);
        EXPECT_EQ(rec.sent()[0].sql, QString::fromUtf8(c.sent));
        // The recorded database is the alias as the query spelled it, "testdb", not the registered
        // "TestDb".
        EXPECT_EQ(rec.sent()[0].database, QStringLiteral("testdb"));
        EXPECT_EQ(q->recordCount(), 1);
    }
}

// The new text is parsed again: id keeps its value 2 because the name stays, and :other starts
// Null. paramByName throws for an unknown name, while findParam returns nullptr.
TEST_F(DbTest, ChangingTheTextKeepsValuesOfParametersThatStay)
{
    auto q = query(QStringLiteral("SELECT name FROM people WHERE id = :id"));
    q->paramByName(QStringLiteral("ID")).setAsInteger(2);
    q->open();
    EXPECT_EQ(q->field(0).asString(), QStringLiteral("bruno"));
    q->sql().clear();
    q->sql() << QStringLiteral("SELECT name FROM people WHERE id = :id OR name = :other");
    ASSERT_EQ(q->params().count(), 2);
    EXPECT_FALSE(q->active());  // the new text closed it
    EXPECT_EQ(q->paramByName(QStringLiteral("id")).value(), Variant(2));
    EXPECT_TRUE(q->paramByName(QStringLiteral("other")).isNull());
    EXPECT_EQ(messageOf([&] { q->paramByName(QStringLiteral("nope")); }),
              QStringLiteral("Parameter 'nope' not found"));
    EXPECT_EQ(q->findParam(QStringLiteral("nope")), nullptr);
}

TEST_F(DbTest, TypedParametersAreBoundAsSent)
{
    // 2024-05-17 at 13:45:10, so the first insert can show setAsDate dropping the time and the
    // second show setAsDateTime keeping it.
    const double when = rtl::EncodeDate(2024, 5, 17) + rtl::EncodeTime(13, 45, 10);
    Recorder rec;
    auto ins = query(QStringLiteral("INSERT INTO people (id, name, born, notes) VALUES (:id, :name, :born, :notes)"));
    ins->paramByName(QStringLiteral("id")).setAsFloat(10.5);
    ins->paramByName(QStringLiteral("name")).setAsString(QStringLiteral("Érica"));
    ins->paramByName(QStringLiteral("born")).setAsDate(when);
    ins->paramByName(QStringLiteral("notes")).setAsString(QString());
    ins->execSQL();
    EXPECT_EQ(ins->rowsAffected(), 1);
    ASSERT_EQ(rec.sent().size(), 1u);
    // sent() returns a copy, so the vector is held in a local before taking a reference into it; a
    // reference into the temporary would dangle.
    const auto first = rec.sent();
    const auto& b = first[0].binds;
    ASSERT_EQ(b.size(), 4);
    // Binds are listed in order of first use, named without the colon; setAsFloat binds a double
    // 10.5.
    EXPECT_EQ(b[0], (QPair<QString, Variant>(QStringLiteral("id"), Variant(10.5))));
    EXPECT_EQ(b[1], (QPair<QString, Variant>(QStringLiteral("name"), Variant(QStringLiteral("Érica")))));
    EXPECT_EQ(b[2].second.type(), rtl::VarType::DateTime);
    EXPECT_DOUBLE_EQ(b[2].second.toDateTime(), rtl::EncodeDate(2024, 5, 17));  // the date part only
    EXPECT_TRUE(b[3].second.isNull());  // an empty text is Null, as in Oracle

    // setAsInteger binds an int64, and clear() makes the value Null while keeping the ftString
    // type set earlier.
    ins->paramByName(QStringLiteral("id")).setAsInteger(11);
    ins->paramByName(QStringLiteral("born")).setAsDateTime(when);
    ins->paramByName(QStringLiteral("name")).clear();
    EXPECT_EQ(ins->paramByName(QStringLiteral("name")).dataType(), db::ftString);
    ins->execSQL();
    ASSERT_EQ(rec.sent().size(), 2u);
    EXPECT_EQ(rec.sent()[1].binds[0].second, Variant(std::int64_t(11)));
    EXPECT_TRUE(rec.sent()[1].binds[1].second.isNull());
    EXPECT_DOUBLE_EQ(rec.sent()[1].binds[2].second.toDateTime(), when);

    auto q = query(QStringLiteral("SELECT id, name, born FROM people WHERE id >= 10 ORDER BY id"));
    q->open();
    EXPECT_DOUBLE_EQ(q->field(0).asFloat(), 10.5);
    EXPECT_EQ(q->field(1).asString(), QStringLiteral("Érica"));
    EXPECT_DOUBLE_EQ(q->field(2).asDateTime(), rtl::EncodeDate(2024, 5, 17));
    q->next();
    EXPECT_EQ(q->field(0).asInteger(), 11);
    EXPECT_TRUE(q->field(1).isNull());
    // The DATE column keeps whole seconds, so the row read back must match when within half a
    // second, 1/86400/2 of a day.
    EXPECT_NEAR(q->field(2).asDateTime(), when, 1.0 / 86400 / 2);
}

// A standalone Param, not owned by any query. The first non-Null value fixes its type, later
// values do not change it, and a Null leaves it ftUnknown.
TEST_F(DbTest, ValueAssignmentTakesTheTypeWhenUnknown)
{
    db::Param p(QStringLiteral("p"));
    EXPECT_EQ(p.dataType(), db::ftUnknown);
    EXPECT_TRUE(p.isNull());
    p.setValue(Variant(3.5));
    EXPECT_EQ(p.dataType(), db::ftFloat);
    p.setValue(Variant(QStringLiteral("x")));  // the type stays once known
    EXPECT_EQ(p.dataType(), db::ftFloat);
    db::Param s(QStringLiteral("s"));
    s.setValue(Variant(QStringLiteral("abc")));
    EXPECT_EQ(s.dataType(), db::ftString);
    EXPECT_EQ(s.asString(), QStringLiteral("abc"));
    db::Param n(QStringLiteral("n"));
    n.setValue(Variant::null());
    EXPECT_EQ(n.dataType(), db::ftUnknown);
}

// ---------------------------------------------------------------------------------------------

TEST_F(DbTest, FieldKindsComeFromTheColumns)
{
    auto q = query(QStringLiteral("SELECT id, born, name, notes FROM people ORDER BY id"));
    // The name prefixes field errors, as in "Q_People: Field 'X' not found" below.
    q->name = QStringLiteral("Q_People");
    q->open();
    ASSERT_EQ(q->fieldCount(), 4);
    // Unquoted column names come back in upper case. NUMBER maps to ftFloat holding a Double, DATE
    // to ftDateTime, and the CLOB to ftMemo.
    EXPECT_EQ(q->fieldNames(), (QStringList{"ID", "BORN", "NAME", "NOTES"}));
    EXPECT_EQ(q->field(0).dataType(), db::ftFloat);
    EXPECT_EQ(q->field(1).dataType(), db::ftDateTime);
    EXPECT_EQ(q->field(2).dataType(), db::ftString);
    EXPECT_EQ(q->field(3).dataType(), db::ftMemo);

    EXPECT_EQ(q->field(0).value().type(), rtl::VarType::Double);
    EXPECT_EQ(q->field(0).asString(), QStringLiteral("1"));
    EXPECT_EQ(q->field(1).value().type(), rtl::VarType::DateTime);
    // Row 1 holds 2 January 2020, so the text is day first; the number 1 prints as "1" even though
    // it is held as a double.
    EXPECT_EQ(q->field(1).asString(), QStringLiteral("02/01/2020 10:30:00"));
    EXPECT_EQ(q->fieldByName(QStringLiteral("notes")).asString(), QStringLiteral("x"));
    q->next();  // a row of Nulls
    EXPECT_TRUE(q->field(1).isNull());
    EXPECT_TRUE(q->field(1).value().isNull());
    EXPECT_EQ(q->field(1).asString(), QString());
    // On the Null row a date field reads as 0.0 and text reads as an empty QString, instead of
    // failing.
    EXPECT_EQ(q->field(1).asDateTime(), 0.0);
    EXPECT_EQ(q->field(3).asString(), QString());

    EXPECT_EQ(messageOf([&] { q->fieldByName(QStringLiteral("X")); }),
              QStringLiteral("Q_People: Field 'X' not found"));
    EXPECT_EQ(q->findField(QStringLiteral("X")), nullptr);
    // findField ignores case and returns the address of the same Field that field(2) returns.
    EXPECT_EQ(q->findField(QStringLiteral("Name")), &q->field(2));
}

TEST_F(DbTest, RepeatedColumnNamesAreNumbered)
{
    // Three columns named X1 and the two ID columns show how repeats are renamed: the first keeps
    // its name and later ones get _1, _2 in order. b.id is 2, so ID_1 reads 2.
    auto q = query(QStringLiteral("SELECT 1 X1, 2 X1, 3 X1, a.id, b.id FROM people a, people b WHERE a.id = 1 AND b.id = 2"));
    q->open();
    EXPECT_EQ(q->fieldNames(), (QStringList{"X1", "X1_1", "X1_2", "ID", "ID_1"}));
    EXPECT_EQ(q->fieldByName(QStringLiteral("X1_2")).asInteger(), 3);
    EXPECT_EQ(q->fieldByName(QStringLiteral("ID_1")).asInteger(), 2);
}

TEST_F(DbTest, StatementErrorsCarryTheEngineText)
{
    auto q = query(QStringLiteral("SELECT * FROM no_such_table"));
    try {
        q->open();
        FAIL();
    } catch (const rtl::EDatabaseError& e) {
        // The message begins with the engine's text and the code is also given as a number, 942.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("ORA-00942: "))) << e.message().toStdString();
        EXPECT_EQ(e.errorCode(), 942);
    }
    // A failed open leaves the query inactive.
    EXPECT_FALSE(q->active());

    // No text at all and text of only spaces are both refused, for open and for execSQL alike.
    Query empty(QStringLiteral("testdb"));
    EXPECT_EQ(messageOf([&] { empty.open(); }), QStringLiteral("No SQL statement available"));
    empty.sql() << QStringLiteral("   ");
    EXPECT_EQ(messageOf([&] { empty.execSQL(); }), QStringLiteral("No SQL statement available"));

    // A statement the engine refuses while preparing it was sent all the same; preparing alone sends nothing.
    Recorder rec;
    // prepare() alone sends nothing to the observer, but execSQL records the text and its binds
    // before the engine refuses the statement.
    auto bad = query(QStringLiteral("SELEC :x FROM DUAL"));
    EXPECT_THROW(bad->prepare(), rtl::EDatabaseError);
    EXPECT_TRUE(rec.sent().empty());
    bad->paramByName(QStringLiteral("x")).setAsInteger(5);
    EXPECT_THROW(bad->execSQL(), rtl::EDatabaseError);
    ASSERT_EQ(rec.sent().size(), 1u);
    EXPECT_EQ(rec.sent()[0].sql, QStringLiteral("SELEC :x FROM DUAL"));
    // QList::value returns a default pair when index 0 is missing, so a lost bind fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(rec.sent()[0].binds.value(0).second, Variant(std::int64_t(5)));
}

// ---------------------------------------------------------------------------------------------

TEST_F(DbTest, NavigationAndHooks)
{
    // beforeOpen binds :top before the statement runs, so open() needs no parameter set by the
    // caller.
    auto q = query(QStringLiteral("SELECT id FROM people WHERE id <= :top ORDER BY id"));
    int opened = 0, scrolled = 0;
    q->beforeOpen = [](Query& self) { self.paramByName(QStringLiteral("top")).setAsInteger(3); };
    q->afterOpen = [&](Query&) { ++opened; };
    q->afterScroll = [&](Query&) { ++scrolled; };
    // afterScroll fires once on open when there is a row and once per move that lands on a row;
    // the third next only sets eof, so scrolled stays at 3.
    q->open();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(scrolled, 1);
    EXPECT_TRUE(q->bof());
    EXPECT_FALSE(q->eof());
    EXPECT_EQ(q->recNo(), 0);
    q->next();
    q->next();
    EXPECT_EQ(q->recNo(), 2);
    EXPECT_EQ(q->field(0).asInteger(), 3);
    EXPECT_FALSE(q->eof());
    q->next();
    EXPECT_TRUE(q->eof());
    EXPECT_EQ(q->recNo(), 2);  // stays on the last row
    EXPECT_EQ(scrolled, 3);
    q->prior();
    EXPECT_EQ(q->recNo(), 1);
    EXPECT_FALSE(q->eof());
    q->first();
    EXPECT_TRUE(q->bof());
    EXPECT_EQ(q->recNo(), 0);
    q->prior();
    EXPECT_TRUE(q->bof());
    // last() sets eof at once while staying on the last row, recNo 2, without a next past the end.
    q->last();
    EXPECT_TRUE(q->eof());
    EXPECT_EQ(q->recNo(), 2);
    EXPECT_EQ(q->recordCount(), 3);
    q->moveTo(1);
    EXPECT_EQ(q->field(0).asInteger(), 2);

    // Iterating until eof visits each row once.
    QList<int> seen;
    // next() on the last row sets eof without moving, so this loop visits ids 1, 2 and 3 once
    // each.
    for (q->first(); !q->eof(); q->next())
        seen << q->field(0).asInteger();
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));

    // An empty result: eof and bof at once, no scroll event.
    q->close();
    // top = 0 leaves no rows: recNo is -1, the field reads Null, no scroll event fires, yet the
    // one column is still described.
    q->beforeOpen = [](Query& self) { self.paramByName(QStringLiteral("top")).setAsInteger(0); };
    scrolled = 0;
    q->open();
    EXPECT_TRUE(q->isEmpty());
    EXPECT_TRUE(q->eof());
    EXPECT_TRUE(q->bof());
    EXPECT_EQ(q->recNo(), -1);
    EXPECT_EQ(q->recordCount(), 0);
    EXPECT_TRUE(q->field(0).isNull());
    EXPECT_EQ(scrolled, 0);
    EXPECT_EQ(q->fieldCount(), 1);  // fields are known without rows

    q->close();
    // Moving on a closed query throws instead of doing nothing.
    EXPECT_THROW(q->next(), rtl::EDatabaseError);
}

TEST_F(DbTest, OpeningAStatementWithoutRowsIsRefusedBeforeItRuns)
{
    // The DELETE is refused before it runs, proved by the count below still being 3.
    auto q = query(QStringLiteral("DELETE FROM people"));
    EXPECT_EQ(messageOf([&] { q->open(); }), QStringLiteral("Error creating cursor handle"));
    auto count = query(QStringLiteral("SELECT COUNT(*) FROM people"));
    count->open();
    EXPECT_EQ(count->field(0).asInteger(), 3);
}

TEST_F(DbTest, LocateFindsTheFirstMatchingRow)
{
    auto q = query(QStringLiteral("SELECT id, name, born FROM people ORDER BY id"));
    q->open();
    // With loCaseInsensitive "carla" finds "Carla" at recNo 2; without the option no row matches
    // and the position stays where it was.
    EXPECT_TRUE(q->locate(QStringLiteral("NAME"), Variant(QStringLiteral("carla")), db::loCaseInsensitive));
    EXPECT_EQ(q->recNo(), 2);
    EXPECT_FALSE(q->locate(QStringLiteral("name"), Variant(QStringLiteral("carla"))));
    EXPECT_EQ(q->recNo(), 2);  // unchanged when not found
    // loPartialKey matches a prefix, so "br" finds "bruno" at recNo 1.
    EXPECT_TRUE(q->locate(QStringLiteral("name"), Variant(QStringLiteral("br")), db::loPartialKey));
    EXPECT_EQ(q->recNo(), 1);
    // The integer 1 matches the NUMBER column held as a double. A Null key finds the first Null
    // born, row 2 at recNo 1, and text that is not a number finds nothing.
    EXPECT_TRUE(q->locate(QStringLiteral("id"), Variant(1)));
    EXPECT_EQ(q->recNo(), 0);
    EXPECT_TRUE(q->locate(QStringLiteral("born"), Variant::null()));
    EXPECT_EQ(q->recNo(), 1);
    EXPECT_FALSE(q->locate(QStringLiteral("id"), Variant(QStringLiteral("abc"))));
}

TEST_F(DbTest, CachedEditsLastUntilTheQueryCloses)
{
    auto q = query(QStringLiteral("SELECT id, name FROM people ORDER BY id"));
    q->open();
    q->next();
    // Both edits change only the rows held by the query. valueAt past the end reads Null, while
    // setCachedValue past the end throws.
    q->field(1).setValue(Variant(QStringLiteral("Bruno")));
    q->setCachedValue(2, 0, Variant(30.0));
    EXPECT_EQ(q->field(1).asString(), QStringLiteral("Bruno"));
    EXPECT_EQ(q->valueAt(2, 0), Variant(30.0));
    EXPECT_TRUE(q->valueAt(9, 0).isNull());
    EXPECT_THROW(q->setCachedValue(9, 0, Variant(1)), rtl::EDatabaseError);
    q->close();
    // Reopening reads the rows again from the file, where the name is still lower case.
    q->open();
    q->next();
    EXPECT_EQ(q->field(1).asString(), QStringLiteral("bruno"));  // the database was never written
}

TEST_F(DbTest, RowsArriveOnDemand)
{
    auto setup = query(QStringLiteral("CREATE TABLE big (n NUMBER)"));
    setup->execSQL();
    auto seed = query(QStringLiteral("INSERT INTO big VALUES (1)"));
    seed->execSQL();
    // Each run adds the current count to every n: 1 becomes 1,2, then 1..4, so after 18 runs n
    // holds 1 to 262144 with no repeats.
    auto dbl = query(QStringLiteral("INSERT INTO big SELECT n + (SELECT COUNT(*) FROM big) FROM big"));
    for (int i = 0; i < 18; ++i)  // 2^18 = 262,144 rows
        dbl->execSQL();

    auto q = query(QStringLiteral("SELECT n FROM big"));
    q->open();
    // open() fetches only a first batch. fetchMore returns how many rows it got, moveTo fetches up
    // to the row it needs, staying under 10000 here, recordCount fetches every row, and fetchMore
    // then returns 0.
    EXPECT_LT(q->fetchedCount(), 1000);
    EXPECT_FALSE(q->allFetched());
    const int before = q->fetchedCount();
    EXPECT_EQ(q->fetchMore(500), 500);
    EXPECT_EQ(q->fetchedCount(), before + 500);
    q->moveTo(5000);
    EXPECT_EQ(q->recNo(), 5000);
    EXPECT_LT(q->fetchedCount(), 10000);
    EXPECT_EQ(q->recordCount(), 262144);
    EXPECT_TRUE(q->allFetched());
    EXPECT_EQ(q->fetchMore(10), 0);
    EXPECT_TRUE(q->locate(QStringLiteral("n"), Variant(262144.0)));
}

TEST_F(DbTest, ThreadsShareTheConnectionEachWithItsOwnQuery)
{
    auto setup = query(QStringLiteral("CREATE TABLE hits (t NUMBER, i NUMBER)"));
    setup->execSQL();
    // Opened on the main thread before any worker starts, so the workers only use a connection
    // that is already up.
    database->open();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread builds its own Query objects on the shared database. Failures are counted
        // instead of thrown, since an exception leaving a std::thread function calls
        // std::terminate; the counter is atomic because four threads write it.
        threads.emplace_back([t, &failures] {
            try {
                Query q(QStringLiteral("TestDb"));
                q.sql() << QStringLiteral("INSERT INTO hits VALUES (:t, :i)");
                for (int i = 0; i < 50; ++i) {
                    q.paramByName(QStringLiteral("t")).setAsInteger(t);
                    q.paramByName(QStringLiteral("i")).setAsInteger(i);
                    q.execSQL();
                }
                Query r(QStringLiteral("TestDb"));
                r.sql() << QStringLiteral("SELECT COUNT(*) FROM hits WHERE t = :t");
                r.paramByName(QStringLiteral("t")).setAsInteger(t);
                r.open();
                if (r.field(0).asInteger() != 50)
                    ++failures;
            } catch (...) {
                ++failures;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    auto q = query(QStringLiteral("SELECT COUNT(*) FROM hits"));
    q->open();
    // Four threads with 50 inserts each give 200 rows.
    EXPECT_EQ(q->field(0).asInteger(), 200);
}

}  // namespace
