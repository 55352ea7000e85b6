// libFuzzer target: the SQL translator must answer any text with a translation or an oracle::Error,
// never a crash, a hang or another exception type.
#include "platform/oracle/engine.h"
#include "platform/oracle/sql/translator.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class FuzzCatalog : public oracle::sql::Catalog {
public:
    bool tableColumns(std::string_view name, std::vector<oracle::sql::ColumnInfo>& out) const override {
        out.clear();
        if (name == "ZEPRA_MAT.MATERIAL" || name == "MATERIAL" || name == "T") {
            out.push_back({"CODIGO_MATERIAL", "NUMBER"});
            out.push_back({"NOME", "VARCHAR2(80)"});
            out.push_back({"DATA", "DATE"});
            out.push_back({"TEXTO", "CLOB"});
            return true;
        }
        return false;
    }
    bool isSequence(std::string_view n) const override { return n == "ZEPRA.SQ" || n == "SQ"; }
    bool isStoredFunction(std::string_view n, oracle::ColumnKind* k) const override {
        if (n != "ZEPRA.PKG_ZEPRA.GET_EMPRESA" && n != "F") return false;
        if (k) *k = oracle::ColumnKind::Float;
        return true;
    }
    bool isPackage(std::string_view n) const override { return n == "ZEPRA.PKG_ZEPRA"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzCatalog catalog;
    static oracle::sql::TranslateOptions options = [] {
        oracle::sql::TranslateOptions o;
        o.isVariable = [](std::string_view n) { return n == "V_X"; };
        return o;
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        oracle::sql::translate(text, catalog, options);
    } catch (const oracle::Error&) {
    }
    return 0;
}
