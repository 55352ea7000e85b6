#pragma once
// Variant: the tagged value the system passes around (field values, parameters, lookup results).
// Thread contract: a value type; distinct instances may be used from any thread.

#include <QString>
#include <cstdint>
#include <type_traits>

namespace rtl {

enum class VarType { Empty, Null, Integer, Double, String, DateTime, Boolean };

class Variant {
public:
    Variant() = default;  // Unassigned (empty)
    Variant(int v) : type_(VarType::Integer), i_(v) {}
    Variant(std::int64_t v) : type_(VarType::Integer), i_(v) {}
    // Other integer types (long long, unsigned, qint64 on this platform...) are integers too.
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                            !std::is_same_v<T, char> && !std::is_same_v<T, int> &&
                                            !std::is_same_v<T, std::int64_t>,
                                        int> = 0>
    Variant(T v) : type_(VarType::Integer), i_(static_cast<std::int64_t>(v)) {}
    Variant(double v) : type_(VarType::Double), d_(v) {}
    Variant(bool v) : type_(VarType::Boolean), b_(v) {}
    Variant(const QString& v) : type_(VarType::String), s_(v) {}
    Variant(const char* utf8) : type_(VarType::String), s_(QString::fromUtf8(utf8)) {}

    static Variant null();
    static Variant fromDateTime(double dayNumber);  // days since 1899-12-30, time as fraction

    VarType type() const { return type_; }
    bool isEmpty() const { return type_ == VarType::Empty; }
    bool isNull() const { return type_ == VarType::Null; }

    // Conversions with the runtime's rules: empty gives 0 / "" / false; Null raises
    // EVariantTypeCastError for numbers, dates, booleans and (strict) strings; text converts
    // with the workstation's regional settings and raises EConvertError when it is not a number.
    std::int64_t toInt64() const;
    int toInt() const;
    double toDouble() const;
    double toDateTime() const;
    bool toBool() const;
    QString toString() const;  // Null raises; see VarToStr for the lenient form

    // Type name as the runtime's messages give it: "Empty", "Null", "Integer", "Double", "String", "Date",
    // "Boolean".
    static QString typeName(VarType t);

    // Same type and value; Integer and Double compare numerically; Empty equals Empty, Null equals Null.
    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    VarType type_ = VarType::Empty;
    union {
        std::int64_t i_ = 0;
        double d_;
        bool b_;
    };
    QString s_;
};

// VarToStr: Null and empty give the empty text; other values as toString().
QString VarToStr(const Variant& v);
// VarIsNull: true for Null only (empty is not null).
inline bool VarIsNull(const Variant& v) {
    return v.isNull();
}

}  // namespace rtl
