// libFuzzer target: number and datetime format models (the masks of label layouts reach them) must
// answer any model and any text with a result or an oracle::Error, never a crash or a hang.
// Input: one byte choosing the conversion, then "model\ntext" (the text is the NLS argument for
// TO_CHAR of a number, whose value comes from the model's length and first bytes).
#include "platform/oracle/engine.h"
#include "platform/oracle/sql/oracle_format.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int op = data[0] % 4;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = rest.find('\n');
    std::string_view model = rest.substr(0, cut);
    std::string_view text = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    double v = 0;
    std::memcpy(&v, data + 1, std::min<std::size_t>(size - 1, sizeof v));
    try {
        switch (op) {
            case 0: oracle::sql::formatNumber(v, model, text); break;
            case 1: oracle::sql::parseNumber(text, model, ""); break;
            case 2: oracle::sql::formatDate(45000.5 + static_cast<double>(size % 4000) * 37.25, model); break;
            default: oracle::sql::parseDate(text, model); break;
        }
    } catch (const oracle::Error&) {
    }
    return 0;
}
