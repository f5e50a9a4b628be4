// The collation kind: user collations of Firebird 3 (CREATE COLLATION), created before the
// domains and tables that use them and dropped after those are gone.
#pragma once

#include <string>

#include "engine/kinds/fld_data.h"
#include "engine/model/db_obj.h"

// A user collation (Kind 123). A collation cannot be altered: a changed one is dropped and
// created again, which the server refuses while a column uses it (the failure is reported).
class TColData : public TDbObj {
 public:
  explicit TColData(TObjs* AObjs);

  std::string CharSetName;   // character set the collation is for
  std::string BaseName;      // RDB$BASE_COLLATION_NAME: the collation it is made from
  int Attributes = 0;        // 1 pad space, 2 case insensitive, 4 accent insensitive
  std::string Specific;      // RDB$SPECIFIC_ATTRIBUTES, e.g. "NUMERIC-SORT=1"

  // Raw ("a;b;COLL-VERSION=...") without the version of the Unicode library, which the server
  // adds by itself, and without empty items.
  static std::string SpecificWithoutVersion(const std::string& Raw);

  // "CREATE COLLATION <name> FOR <charset> FROM EXTERNAL ('<base>') [PAD SPACE]
  // [CASE INSENSITIVE] [ACCENT INSENSITIVE] ['<specific>']".
  std::string GetCreateSQL() const override;
  // "DROP COLLATION <name>".
  std::string GetDropSQL() const override;

  const char* ClassName() const override { return "TColData"; }
};

// A character set whose default collation is not its own (Firebird 3: ALTER CHARACTER SET
// ... SET DEFAULT COLLATION). Filed with the collations (Kind 123) under its full name
// "CHARACTER SET <name>", which no collation can clash with.
class TCsData : public TDbObj {
 public:
  explicit TCsData(TObjs* AObjs);

  std::string DefaultCollation;  // RDB$DEFAULT_COLLATE_NAME

  // "CHARACTER SET <name>".
  std::string GetFullName() const override;
  // "ALTER CHARACTER SET <name> SET DEFAULT COLLATION <collation>".
  std::string GetCreateSQL() const override;
  // The set's own collation back as its default.
  std::string GetDropSQL() const override;

  const char* ClassName() const override { return "TCsData"; }
};

// Creates master collations the target lacks; changed ones are dropped and created again.
void CreateCollations(const TCompareContext& Ctx);
// Drops target collations the master lacks (after the domains and columns using them).
void DropCollations(const TCompareContext& Ctx);
// Gives each character set the master's default collation (after CreateCollations, before the
// domains and tables that take the default, and before a collation that stops being a default
// is dropped).
void AlterCharSetDefaults(const TCompareContext& Ctx);
