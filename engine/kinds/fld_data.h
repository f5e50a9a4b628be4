// The data-type model shared by domains, table and view columns, procedure parameters and
// external-function arguments, and the context the table-side comparer steps run in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/db_obj.h"
#include "engine/model/db_options.h"
#include "engine/model/types.h"

class TObjs;
class TCustomSQLExec;

// Type codes of the type-name table that the engine branches on.
namespace FldType {
constexpr int Unknown = 0;
constexpr int Integer = 1;
constexpr int BigInt = 2;
constexpr int Float = 3;
constexpr int DoublePrecision = 4;
constexpr int Double = 9;
constexpr int Number = 10;
constexpr int VarChar = 13;
constexpr int Char = 14;
constexpr int VarChar2 = 16;
constexpr int Date = 17;
constexpr int Time = 18;
constexpr int TimeStamp = 19;
constexpr int Blob = 35;
constexpr int Binary = 37;
constexpr int Numeric = 39;
constexpr int Decimal = 40;
constexpr int NChar = 42;
constexpr int NVarChar = 43;
constexpr int SmallInt = 47;
constexpr int Quad = 48;
constexpr int CString = 49;
constexpr int VarBinary = 67;
constexpr int Boolean = 86;
constexpr int DomainTyped = 87;  // no table entry: rendered as the domain's name
constexpr int Count = 87;        // entries of the type-name table
}  // namespace FldType

// Name written into DDL for a type code; "? DataType" for codes outside the table.
const char* FldTypeName(int TypeCode);
// A character length follows the name (13, 14, 16, 37, 42, 43, 49, 67).
bool IsLengthBearingType(int TypeCode);
// CHAR, VARCHAR or CSTRING (13, 14, 49): the string types the column rules compare by length.
bool IsStringType(int TypeCode);

struct TDimension {
  std::int32_t LowerBound = 0;
  std::int32_t UpperBound = 0;
  friend bool operator==(const TDimension&, const TDimension&) = default;
};

// What the comparer hands to the table-side steps: both collections, the executor and the
// comparer's own settings (its server version and dialect govern the branches the kinds
// attribute to the comparer; the compare options equal those copied into both collections).
struct TCompareContext {
  TObjs* Master = nullptr;
  TObjs* Target = nullptr;
  TCustomSQLExec* Exec = nullptr;
  TIBSQLServerVersionType Version = st_FireBird_15;
  int SQLDialect = 3;
  TIBCompareOptions Options;
  TCmpObjSetType CompareObjects = TCmpObjSetType::All();

  bool Has(TCmpObjType Kind) const { return CompareObjects.Contains(Kind); }
  // Adds a comment through Exec; nothing without an executor.
  void Comment(const std::string& Text) const;
  // Adds a comment naming a change the engine cannot carry out; the statement is marked
  // NotDone so that it counts as a difference.
  void NotDone(const std::string& Text, int ObjType, const std::string& ParentName,
               const std::string& ObjName) const;
};

// The re-creation mark of a view (dropped and created again although its text is unchanged);
// the mark is set on the view and its counterpart together. Other objects are ignored.
void SetViewRecreateMark(TDbObj* View, bool Value);
bool ViewRecreateMark(const TDbObj* View);

// One typed thing of the schema (Kind 102). As a table column: RelationName is the table's name
// and OwnerObject the table; the computed-by source is the inherited BodySQL.
class TFldData : public TDbObj {
 public:
  explicit TFldData(TObjs* AObjs);

  TSparseText DefaultSource;    // default without the DEFAULT keyword; empty = none
  TSparseText DomainName;       // empty = plain type
  std::string RelationName;     // owning table, view, procedure or function
  TDbObj* OwnerObject = nullptr;  // not owned; may be nil
  TSparseText CharSet;          // empty = the database default
  TSparseText CheckSource;      // "(condition)" without CONSTRAINT/CHECK
  TSparseText Collation;        // empty = the character set's default
  TSparseText SubTypeName;      // "TEXT" for 1, "BLR" for 2
  std::vector<TDimension> Dimensions;  // array bounds; empty = not an array
  TSparseText IdentityStart;      // its START WITH; empty or "0" = the default
  TSparseText IdentityGenerator;  // the system generator behind it as read; never compared
  TSparseText IdentityCurrent;    // that generator's value as read: data, never compared
  // Parameters of procedures and functions: TYPE OF <DomainName>, or TYPE OF COLUMN
  // <TypeOfRelation>.<TypeOfColumn> when that is set (the type follows the column).
  TSparseText TypeOfRelation, TypeOfColumn;
  std::int32_t ByteLength = 0;  // RDB$FIELD_LENGTH
  std::int32_t CharLength = 0;  // length in characters; -1 renders "(MAX)"
  std::int32_t RawType = 0;     // RDB$FIELD_TYPE
  std::int32_t Precision = 0;   // 0 = not given
  std::int32_t Scale = 0;       // positive count of decimal places
  std::int32_t Position = 0;         // 0-based place in the owner's column list
  std::int32_t CatalogPosition = 0;  // RDB$FIELD_POSITION as read
  std::int32_t CharSetId = 0;
  std::int32_t CollationId = 0;
  std::int32_t SubType = 0;  // BLOB sub-type
  std::int32_t SegmentLength = 0;
  std::int32_t ReturnsParam = 0;  // RETURNS PARAMETER n; 0 = none
  std::uint8_t TypeCode = 0;      // index into the type-name table; 87 = typed by DomainName
  std::uint8_t BaseType = 0;      // integer type under NUMERIC/DECIMAL; 0 = none
  bool Nullable = true;
  bool ByValue = false;
  bool ByDescriptor = false;
  bool NullAllowed = false;  // an external function's argument that takes NULL (" NULL")
  bool Identity = false;  // GENERATED BY DEFAULT AS IDENTITY
  bool TypeOf = false;

  // Catalog type number into a type code (RawType 35 gives DATE outside dialect 3).
  std::uint8_t MapRawType(std::int32_t ARawType) const;
  // Character-set rule: keeps the set and collation only where they are not defaults.
  // TypeCode, SubType and BodySQL must be set before.
  void SetCharSetInfo(std::int32_t Id, const std::string& CharSetName,
                      const std::string& CollationName, std::int32_t CollId);
  // Character type: 13, 14, 42, 49, or a BLOB of sub-type 1.
  bool IsCharacterType() const;
  bool IsDomainTyped() const { return TypeCode == FldType::DomainTyped; }
  // The default as written in DDL: a double-quoted dialect-1 default becomes a string literal.
  std::string GetDefaultText() const;
  // The bare type (no default, nullability, check, character set or collation).
  std::string GetTypeText() const;
  // The identity clause with a leading blank; empty for other columns.
  std::string GetIdentityText() const;
  // The full definition written after a column name or after "AS".
  std::string GetDefinitionText() const;
  // A procedure or function parameter (or a function's result) as Firebird declares it:
  // type [CHARACTER SET] [NOT NULL] [COLLATE] [= default].
  std::string GetParamDefinitionText() const;
  // Owned by a procedure or a stored function.
  bool IsRoutineParam() const;
  // The parameter's type comes from this domain, or from this table column.
  bool UsesDomain(const std::string& Domain) const;
  bool UsesColumn(const std::string& Relation, const std::string& Column) const;
  // Copies the definition (not dimensions, base type, relation name or owner).
  void CopyFrom(const TFldData& Other);
  // Equal count of dimensions and equal bounds pair by pair.
  static bool SameDimensions(const TFldData& A, const TFldData& B);
  // The field definition of the domain typing this column in its own collection; nil when the
  // column is not domain-typed or the domain is missing.
  const TFldData* DomainFieldDef() const;

  // Name and definition; the definition alone for a nameless field.
  std::string GetCreateSQL() const override;
  // "ALTER TABLE <table> ADD <column definition>".
  std::string GetRecreateSQL() const override;
  // "ALTER TABLE <table> DROP <column>".
  std::string GetDropSQL() const override;
  std::string GetDisplayName() const override { return Name; }
  // Before a drop or change: empties dependent procedure bodies, drops dependent computed
  // columns, indices, constraints and views of its table, then the base behaviour.
  void DropDependents() override;
  // Before ALTER COLUMN ... TYPE on a server that keeps what reads the column through that change
  // (ODS 12 and later): as DropDependents, but triggers keep their bodies and of the table's views
  // only those naming this column go.
  void DropDependentsForTypeChange();
  // The master's column of the same name becomes missing and its table's positions change.
  void AfterDrop() override;
  // A table column: routines whose parameters are TYPE OF COLUMN it let go first.
  void DoDrop() override;
  // Base prerequisites, then the master domain of a domain-typed column and the external
  // functions a computed column calls.
  void CreatePrerequisites() override;

  const char* ClassName() const override { return "TFldData"; }
  std::string GetRelationName() const override { return RelationName; }
  TDbObj* GetOwnerObject() const override { return OwnerObject; }

 private:
  bool FTypeChangeOnly = false;  // DropDependents runs for DropDependentsForTypeChange
  bool FldCharsetCompare() const;
  std::string DBCharSet() const;
  int SQLDialect() const;
};
