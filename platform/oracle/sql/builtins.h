#pragma once
// The engine's built-in SQL functions, listed once, as SQLite lists its own in aBuiltinFunc[]: the
// translator checks every call against this table (name, number of arguments, result kind, group
// function) and registerFunctions() hands SQLite the functions implemented in C++ from it.

#include <cstdint>
#include <string_view>

struct sqlite3_context;
struct sqlite3_value;

namespace oracle::sql {

enum class ResultKind {
    Number,
    Text,
    Date,
    FirstArg,    // the kind of the first argument (TRUNC, ROUND, MIN, MAX, NULLIF)
    ResultArgs,  // the kind of the arguments that can be the result (NVL, DECODE, GREATEST...)
};

struct BuiltinFunction {
    enum Flag : unsigned {
        Aggregate = 1u << 0,   // a group function (COUNT, SUM...)
        NeedsOver = 1u << 1,   // only with an OVER clause (ROW_NUMBER...)
        Internal = 1u << 2,    // written by the translator only (ORA_...); Oracle SQL cannot call it by name
        Volatile = 1u << 3,    // may differ between two calls with the same arguments (SYSDATE, NEXTVAL)
        SessionDefault = 1u << 4,  // with its fewest arguments it reads the session's date format
        TextArgs = 1u << 5,    // its arguments are texts: a DATE argument is written in the session format
    };
    using Impl = void (*)(sqlite3_context*, int, sqlite3_value**);

    std::string_view name;  // upper case, as Oracle SQL writes it
    int minArgs, maxArgs;   // maxArgs -1: any number
    ResultKind result;
    Impl impl;              // null: SQLite's own function of that name
    unsigned flags = 0;
    std::uint8_t dateArgs = 0;  // bit i: argument i is a DATE (a text literal or a bound text converts to one)

    bool has(Flag f) const { return (flags & f) != 0; }
};

// The function of that name (upper case), or null.
const BuiltinFunction* findBuiltin(std::string_view upperName);

}  // namespace oracle::sql
