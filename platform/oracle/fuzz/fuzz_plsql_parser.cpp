// libFuzzer target: the PL/SQL parser (with the tokenizer under it) and the script splitter on
// arbitrary text. Any outcome but a parse or an oracle::Error is a finding.
//
// Build: cmake -DZEPRA_BUILD_FUZZ=ON with clang; run: fuzz_plsql_parser seeds/

#include "platform/oracle/engine.h"
#include "platform/oracle/plsql/parser.h"

#include <cstdint>
#include <string_view>

namespace {

// A database without one: package PKG has variables, table T has columns A and B.
class NoDatabase : public oracle::plsql::Resolver {
public:
    bool packageVariable(const std::vector<std::string>& chain, std::string& pkg, std::string& var) override {
        if (chain.size() < 2 || chain[chain.size() - 2] != "PKG") return false;
        pkg = "ZEPRA.PKG";
        var = chain.back();
        return true;
    }
    bool columnsOf(const std::string& table, std::vector<std::string>& columns) override {
        if (table != "T" && table != "ZEPRA.T") return false;
        columns = {"A", "B"};
        return true;
    }
    std::string defaultSchema() override { return "ZEPRA"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    NoDatabase db;
    try {
        oracle::plsql::Unit u = oracle::plsql::parse(text, db);
        if (u.kind == oracle::plsql::Unit::Kind::PackageSpec) {
            // the same text as the body of that header
            try {
                oracle::plsql::parse(text, db, u.package.get());
            } catch (const oracle::Error&) {
            }
        }
    } catch (const oracle::Error&) {
    }
    try {
        oracle::plsql::unitHeader(text);
        oracle::splitScript(text);
    } catch (const oracle::Error&) {
    }
    return 0;
}
