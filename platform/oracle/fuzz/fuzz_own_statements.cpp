// libFuzzer target: scripts cut into statements, each one's kind told from its first words, and the
// statements the engine runs itself (sequences, roles, users, SET ROLE, ALTER SESSION/SYSTEM, stored
// units) run on an in-memory database, inside a transaction rolled back after each input. Any outcome
// but success or an oracle::Error is a finding.
//
// Build: cmake -DZEPRA_BUILD_FUZZ=ON with clang; run: fuzz_own_statements own_statement_seeds/

#include "platform/oracle/engine.h"
#include "platform/oracle/own_statements.h"
#include "platform/oracle/sqlite_stmt.h"

#include <cstdint>
#include <string_view>

namespace {
struct Undo {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::shared_ptr<oracle::Connection> c = [] {
        oracle::OpenOptions options;
        options.create = true;
        auto conn = oracle::Connection::open(":memory:", options);
        conn->executeScript("CREATE TABLE zepra.t (a NUMBER, b VARCHAR2(10));\nCREATE SEQUENCE zepra.sq;\n"
                            "CREATE ROLE r IDENTIFIED BY x;\n");
        return conn;
    }();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> statements;
    try {
        statements = oracle::splitScript(text);
    } catch (const oracle::Error&) {
        return 0;
    }
    try {
        c->transaction([&] {
            int run = 0;
            for (const std::string& s : statements) {
                try {
                    auto tokens = oracle::detail::codeTokens(s);
                    auto what = oracle::detail::classify(oracle::detail::leadOf(tokens, 0));
                    // blocks and SQL have fuzz targets of their own (and a block may loop for ever)
                    if (what.kind != oracle::detail::TextKind::Own || ++run > 8) continue;
                    c->prepare(s)->execute();
                } catch (const oracle::Error&) {
                }
            }
            throw Undo{};
        });
    } catch (const Undo&) {
    }
    return 0;
}
