#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a DDL script into statements at its terminator (";" until a SET TERM changes it).
// SET TERM lines are consumed; quoted texts and comments never end a statement. Statements
// come back without their terminator and without surrounding blanks; empty ones are dropped.
std::vector<std::string> splitSqlScript(std::string_view script);
