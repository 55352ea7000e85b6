// The seam between the data layer and its drivers: a server name picks its driver by scheme (the
// embedded engine without one), and what the layer sends and receives crosses as the driver
// interface says. A small recording driver stands in for a second database.

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"
#include "platform/db/driver.h"
#include "testing/qt_printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

namespace {

namespace drv = db::driver;
using db::Database;
using db::Query;

// What the recording driver saw; one per test.
struct Seen {
    // params is set by the driver factory on connect; text and binds are set by each execute.
    drv::ConnectParams params;
    std::string text;
    std::vector<drv::Value> binds;
};

// A function-local static, so the factory lambda, which captures nothing, and every cursor reach
// the same record.
Seen& seen()
{
    static Seen s;
    return s;
}

// Answers every query with one row (42, "dia", a date) and fails statements that start with "FAIL".
class RecordingCursor final : public drv::Cursor {
public:
    explicit RecordingCursor(std::string text) : text_(std::move(text))
    {
        // Only texts containing ":a" report the parameters a to d; values_ always has one slot per
        // name.
        if (text_.find(":a") != std::string::npos)
            names_ = {"a", "b", "c", "d"};
        values_.resize(names_.size());
    }
    const std::vector<std::string>& paramNames() const override { return names_; }
    // Binding by name always fails with code 1006, so the insert test can pass only when the layer
    // binds by position.
    void bind(std::string_view, const drv::Value&) override { throw drv::Error(1006, "bind variable does not exist"); }
    // vector::at throws std::out_of_range for an index past the reported names.
    void bind(std::size_t i, const drv::Value& v) override { values_.at(i) = v; }
    void clearBindings() override { values_.assign(names_.size(), drv::Value()); }
    // rfind with start 0 tests only whether the text begins with "SELECT".
    bool isQuery() const override { return text_.rfind("SELECT", 0) == 0; }
    void execute() override
    {
        // Records the text and binds before checking for failure, so a failing statement is still
        // seen.
        seen().text = text_;
        seen().binds = values_;
        if (text_.rfind("FAIL", 0) == 0)
            throw drv::Error(1, "unique constraint (ZEPRA.PK_X) violated");
        row_ = 0;
    }
    // The post-increment makes fetch true exactly once after each execute, and only for queries.
    bool fetch() override { return isQuery() && row_++ == 0; }
    // Non-queries report 3 rows, the number the insert test expects from rowsAffected.
    long long rowsAffected() const override { return isQuery() ? 0 : 3; }
    int columnCount() const override { return 3; }
    const std::string& columnName(int i) const override { return columns_.at(static_cast<std::size_t>(i)); }
    drv::ColumnKind columnKind(int i) const override
    {
        const drv::ColumnKind kinds[] = {drv::ColumnKind::Float, drv::ColumnKind::String, drv::ColumnKind::DateTime};
        // No bounds check: i must be 0, 1 or 2, matching columnCount.
        return kinds[i];
    }
    drv::Value column(int i) const override
    {
        if (i == 0)
            return drv::Value(42);
        if (i == 1)
            return drv::Value("dia");
        return drv::Value::date(45000.5);
    }
    const std::string& translatedSql() const override { return text_; }

private:
    std::string text_;
    std::vector<std::string> names_;
    std::vector<drv::Value> values_;
    std::vector<std::string> columns_{"N", "T", "D"};
    int row_ = 0;
};

class RecordingConnection final : public drv::Connection {
public:
    // Each prepare makes a new cursor on the given text; scripts are ignored, and user() answers
    // "FAKE" to tell the driver's answer from the "op" passed in.
    std::unique_ptr<drv::Cursor> prepare(std::string_view text) override
    {
        return std::make_unique<RecordingCursor>(std::string(text));
    }
    void executeScript(std::string_view) override {}
    std::string user() const override { return "FAKE"; }
};

class DriverSeam : public ::testing::Test {
protected:
    // Registers the driver once for the whole suite under "fake"; its factory records the
    // parameters it gets. SetUp then resets the record before each test.
    static void SetUpTestSuite()
    {
        drv::registerDriver("fake", [](const drv::ConnectParams& p) {
            seen().params = p;
            return std::make_shared<RecordingConnection>();
        });
    }
    void SetUp() override { seen() = Seen(); }

    QTemporaryDir dir;
};

TEST_F(DriverSeam, ServerNamesPickTheirDriverByScheme)
{
    const struct {
        const char* server;
        const char* scheme;
    } cases[] = {
        {"postgresql://plant/zepra", "postgresql"},
        {"FAKE://x", "fake"},
        {"/home/op/.local/share/zepra/demo.db", ""},
        {"demo.db", ""},
        {"dados/a://b.db", ""},
        {"://x", ""},
    };
    // The scheme comes back in lower case. A slash before "://", or nothing before it, gives no
    // scheme.
    for (const auto& c : cases)
        EXPECT_EQ(drv::schemeOf(c.server), c.scheme) << c.server;

    Database fake(QStringLiteral("Fake"));
    fake.params() << QStringLiteral("SERVER NAME=fake://station/zepra") << QStringLiteral("USER NAME=op")
                  << QStringLiteral("PASSWORD=pw");
    fake.open();
    EXPECT_EQ(seen().params.server, "fake://station/zepra");
    EXPECT_EQ(seen().params.user, "op");
    EXPECT_EQ(seen().params.password, "pw");
    EXPECT_EQ(fake.connection()->user(), "FAKE");

    // no scheme, or the engine's own: the embedded engine, the default driver
    for (const QString& server : {dir.filePath(QStringLiteral("a.db")), QStringLiteral("sqlite://") + dir.filePath(QStringLiteral("a.db"))}) {
        // Each iteration destroys its Database at the end of the body, so the name "Embedded" can
        // be used again without the duplicate-name error.
        Database embedded(QStringLiteral("Embedded"));
        embedded.params() << QStringLiteral("SERVER NAME=") + server;
        {
            // Mode "a" creates the file if missing without truncating it, so both server spellings
            // open an existing file.
            std::FILE* f = std::fopen(dir.filePath(QStringLiteral("a.db")).toLocal8Bit().constData(), "a");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
        }
        EXPECT_NO_THROW(embedded.open()) << server.toStdString();
        Query q(QStringLiteral("Embedded"));
        q.sql() << QStringLiteral("SELECT 7 N FROM DUAL");
        q.open();
        EXPECT_EQ(q.field(0).asInteger(), 7);
    }

    // An unregistered scheme fails with the engine-style code 12154 and names the scheme in the
    // text.
    Database unknown(QStringLiteral("Unknown"));
    unknown.params() << QStringLiteral("SERVER NAME=nosuch://x");
    try {
        unknown.open();
        FAIL() << "opened through a driver nobody registered";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier specified "
                                              "(no database driver for \"nosuch\")"));
        EXPECT_EQ(e.errorCode(), 12154);
    }
    EXPECT_FALSE(unknown.connected());
}

TEST_F(DriverSeam, ValuesKindsAndErrorsCrossUnchanged)
{
    Database fake(QStringLiteral("Fake"));
    fake.params() << QStringLiteral("SERVER NAME=fake://x");

    // a NULL parameter keeps the type it was given, for a driver whose server types its binds
    Query ins(QStringLiteral("Fake"));
    ins.sql() << QStringLiteral("INSERT INTO t VALUES (:a, :b, :c, :d)");
    // "a" is set as a date and then cleared, so its bind is Null but declares Date; the empty
    // string for "b" is Null declaring Text.
    ins.paramByName(QStringLiteral("a")).setAsDateTime(0);
    ins.paramByName(QStringLiteral("a")).clear();
    ins.paramByName(QStringLiteral("b")).setAsString(QString());
    ins.paramByName(QStringLiteral("c")).setAsInteger(5);
    ins.paramByName(QStringLiteral("d")).setAsFloat(1.5);
    ins.execSQL();
    EXPECT_EQ(ins.rowsAffected(), 3);
    EXPECT_EQ(seen().text, "INSERT INTO t VALUES (:a, :b, :c, :d)");
    ASSERT_EQ(seen().binds.size(), 4u);
    using T = drv::Value::Type;
    EXPECT_TRUE(seen().binds[0].isNull());
    EXPECT_EQ(seen().binds[0].declaredType(), T::Date);
    EXPECT_TRUE(seen().binds[1].isNull());
    EXPECT_EQ(seen().binds[1].declaredType(), T::Text);
    EXPECT_EQ(seen().binds[2].type(), T::Integer);
    EXPECT_EQ(seen().binds[2].asInteger(), 5);
    EXPECT_EQ(seen().binds[3].type(), T::Real);

    // result kinds per column become field types
    Query q(QStringLiteral("Fake"));
    q.sql() << QStringLiteral("SELECT n, t, d FROM x");
    q.open();
    EXPECT_EQ(q.field(0).dataType(), db::ftFloat);
    EXPECT_EQ(q.field(1).dataType(), db::ftString);
    EXPECT_EQ(q.field(2).dataType(), db::ftDateTime);
    EXPECT_DOUBLE_EQ(q.field(0).asFloat(), 42);
    EXPECT_EQ(q.field(1).asString(), QStringLiteral("dia"));
    EXPECT_DOUBLE_EQ(q.field(2).asDateTime(), 45000.5);

    // the driver's Oracle error reaches the caller with its code and text
    Query bad(QStringLiteral("Fake"));
    bad.sql() << QStringLiteral("FAIL now");
    try {
        bad.execSQL();
        FAIL();
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ORA-00001: unique constraint (ZEPRA.PK_X) violated"));
        EXPECT_EQ(e.errorCode(), 1);
    }
}

// Leading and trailing whitespace, a sign, and a dot at either end are accepted. A decimal comma,
// hex, inf, nan, an incomplete exponent, inner spaces and overflow such as 1e999 all throw.
TEST(DriverValue, ConvertsAsOracleDoes)
{
    using drv::Value;
    const struct {
        const char* text;
        double number;
    } numbers[] = {{" 12 ", 12}, {"+5", 5}, {"-.5", -0.5}, {"5.", 5}, {"1e3", 1000}, {"\t-2.5E-1\n", -0.25}};
    for (const auto& n : numbers)
        EXPECT_DOUBLE_EQ(Value(n.text).asReal(), n.number) << n.text;
    for (const char* bad : {"12a", "1,5", "0x10", "inf", "nan", ".", "-", "1e", "1e+", "1 2", "1..2", "e5", "1e999"})
        EXPECT_THROW(Value(bad).asReal(), drv::Error) << bad;
    // Converting 2.5 to an integer gives 3.
    EXPECT_EQ(Value("2.5").asInteger(), 3);
    EXPECT_EQ(Value::date(-693593.0).toString(), "0001-01-01 00:00:00");
    // 0.99999 of a day is 86399.1 seconds, so the time shows 23:59:59 instead of rolling over to
    // the next day; 3e6 is past the last date shown and throws.
    EXPECT_EQ(Value::date(2958465.99999).toString(), "9999-12-31 23:59:59");
    EXPECT_THROW(Value::date(3e6).toString(), drv::Error);
    // A typed Null reports type Null, while declaredType keeps the type it was given.
    EXPECT_EQ(Value::nullOf(Value::Type::Date).type(), Value::Type::Null);
    EXPECT_EQ(Value(1.5).declaredType(), Value::Type::Real);
}

}  // namespace
