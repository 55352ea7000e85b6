#pragma once
// Parser of the PL/SQL subset (anonymous blocks, packages, procedures, functions, row triggers).
// Raises oracle::Error ORA-06550 naming the line and column of the fault.

#include "platform/oracle/plsql/ast.h"

#include <string>
#include <string_view>
#include <vector>

namespace oracle::plsql {

// What the parser asks of the database to tell PL/SQL names from SQL names.
class Resolver {
public:
    virtual ~Resolver() = default;
    // chain: 2 or 3 upper-case names ending with a variable of a package (PKG.VAR or SCHEMA.PKG.VAR).
    virtual bool packageVariable(const std::vector<std::string>& chain, std::string& qualifiedPackage,
                                 std::string& variable) = 0;
    // Upper-case column names of a table or view named as written (1 or 2 parts joined by ".").
    virtual bool columnsOf(const std::string& table, std::vector<std::string>& columns) = 0;
    // Schema of a unit created without one.
    virtual std::string defaultSchema() = 0;
};

// Parses a whole text: an anonymous block, or CREATE [OR REPLACE] of a package, package body, procedure,
// function or trigger (the CREATE words may be left out). A package body needs its header.
Unit parse(std::string_view source, Resolver& resolver, const Package* specOfBody = nullptr);

// Cuts "CREATE [OR REPLACE] [EDITIONABLE] KIND [BODY] [schema.]name" from the head of a text.
struct UnitHeader {
    std::string kind;  // PACKAGE, PACKAGE BODY, PROCEDURE, FUNCTION, TRIGGER; "" when not a unit
    std::string schema, name;
};
UnitHeader unitHeader(std::string_view source);

}  // namespace oracle::plsql
