// What the plan says of an altered object: before and after, read from both catalogs.
#pragma once

#include <string>

class TIBSQLExec;
class TObjs;

// For Object ("COLUMN T.C", "TABLE T", ...) as the summary lists it among the alters, from the
// changes of Exec's script that alter it: a column's definition "before -> after", or its new
// position ("position 3"), a description's old and new text ("description 'a' -> 'b'"), else
// the first statement of those changes (and how many more); empty when no change alters it.
std::string UpgradeAlterChange(const TObjs* Master, const TObjs* Target, TIBSQLExec& Exec,
                               const std::string& Object);
