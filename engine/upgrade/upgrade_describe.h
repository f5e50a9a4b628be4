// What the plan says of an altered object: before and after, read from both catalogs.
#pragma once

#include <string>

class TIBSQLExec;
class TObjs;

// For Object ("COLUMN T.C", "TABLE T", ...) as the summary lists it among the alters: a
// column's definition "before -> after", a description's old and new text, else the first
// statement of Exec that alters it (and how many more); empty when no statement names it.
std::string UpgradeAlterChange(const TObjs* Master, const TObjs* Target, TIBSQLExec& Exec,
                               const std::string& Object);
