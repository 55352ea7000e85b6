/*
 * Gives each test a database file inside its own fresh temporary folder, and removes that folder
 * when the TempDb is destroyed. The statement helpers each prepare a cursor, bind every named
 * value and execute it. query collects each fetched row as a vector of column values, and rowsText
 * flattens those rows into one string. errorOf turns an engine Error into its message. copyFrom
 * overwrites this database file with another one, so a schema that is built once can be reused.
 */
#include "platform/oracle/tests/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace oracle::testing {

TempDb::TempDb() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must end with those six
    // characters and tmpl.data() must be writable.
    std::string tmpl = (std::filesystem::temp_directory_path() / "zepra-engine-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    path_ = dir_ + "/test.db";
}

TempDb::~TempDb() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, even when the folder is already
    // gone.
    std::filesystem::remove_all(dir_, ec);
}

std::shared_ptr<Connection> TempDb::open(const std::string& user, const std::string& password) {
    OpenOptions o;
    o.user = user;
    o.password = password;
    o.create = true;
    return Connection::open(path_, o);
}

void TempDb::copyFrom(const TempDb& other) {
    // Only the file at path_ is copied, so nothing else in either folder follows it.
    std::filesystem::copy_file(other.path_, path_, std::filesystem::copy_options::overwrite_existing);
}

namespace {
void bindAll(Cursor& c, const Binds& binds) {
    for (const auto& [name, v] : binds) c.bind(name, v);
}
}  // namespace

void exec(Connection& c, const std::string& text, const Binds& binds) {
    auto cur = c.prepare(text);
    bindAll(*cur, binds);
    cur->execute();
}

std::vector<Row> query(Connection& c, const std::string& text, const Binds& binds) {
    auto cur = c.prepare(text);
    bindAll(*cur, binds);
    cur->execute();
    std::vector<Row> rows;
    while (cur->fetch()) {
        Row r;
        for (int i = 0; i < cur->columnCount(); ++i) r.push_back(cur->column(i));
        rows.push_back(std::move(r));
    }
    return rows;
}

std::string rowsText(Connection& c, const std::string& text, const Binds& binds) {
    std::string out;
    for (const Row& r : query(c, text, binds)) {
        // A separator goes before every row except the first, and values within a row are split by
        // '|'.
        if (!out.empty()) out += ";";
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (i) out += '|';
            out += r[i].toString();
        }
    }
    return out;
}

std::string errorOf(Connection& c, const std::string& text, const Binds& binds) {
    try {
        auto cur = c.prepare(text);
        bindAll(*cur, binds);
        cur->execute();
        // Every row is fetched so that errors raised while stepping through results are also
        // caught; exceptions other than Error still propagate.
        if (cur->isQuery())
            while (cur->fetch()) {
            }
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

}  // namespace oracle::testing
