// What the upgrade's statements do to the target's data, read from the statements' own fields.
#pragma once

#include <string>

class TObjs;
class TStatement;

// Whether a drop statement takes values with it for Name: the table it drops (Name is the
// table's), or one of the columns it drops (Name is the column's). A global temporary table
// holds no lasting rows and a computed column no values of its own; false for any statement
// that is not a drop of a table or column.
bool UpgradeDropLosesData(const TStatement& S, const std::string& Name, const TObjs& Master,
                          const TObjs& Target);
