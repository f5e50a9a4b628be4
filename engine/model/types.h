// Enumerations, sets and kind codes shared by the whole schema engine.
#pragma once

#include <cstdint>
#include <initializer_list>

// Ordinals are part of the contract: stored settings and comparisons by ordinal rely on them.
enum TDatabaseType : std::uint8_t {
  dbAbstract,
  dbInterBase,
  dbSybase,
  dbMySQL,
  dbOracle,
  dbMSSQL,
  dbPostgreSQL,
  dbParadox,
  dbDBASE
};

enum TDBCProtocol : std::uint8_t { ptTCP, ptSPX, ptNamedPipe, ptLocal };

enum TCmpObjType : std::uint8_t {
  coDomain,
  coFunction,  // external functions
  coGenerator,
  coException,
  coTable,
  coView,
  coProcedure,
  coTrigger,
  coIndex,
  coRole,
  coGrant,
  coRoleGrant,
  coUserGrant,
  coObjGrant,
  coPrimaryKey,
  coForeignKey,
  coUnique,
  coCheck,
  coRule,
  coDefault,
  coCtrDefault,
  coPackage,
  coDescription  // descriptions of every kind
};

constexpr int kCmpObjTypeCount = 23;

enum TUpdateDescriptionType : std::uint8_t { udSysTables, udDescribe, udComment };

// Compared by ordinal in places (e.g. "above st_InterBase_6x"): keep the order.
enum TIBSQLServerVersionType : std::uint8_t {
  st_InterBase_4x,
  st_InterBase_5x,
  st_InterBase_6x,
  st_FireBird_1x,
  st_Yaffil_1x,
  st_FireBird_15,
  st_InterBase_7x,
  st_FireBird_2x,
  st_InterBase_75,
  st_FireBird_3x  // raised by the catalog reading of a Firebird 3 (ODS 12) database
};

// Versions of other products; only carried along by the InterBase/Firebird path.
enum TMSSQLServerVersionType : std::uint8_t { st_MSSQL_Unspecified };
enum TSybaseServerVersionType : std::uint8_t { st_Sybase_Unspecified };

// SQL dialect, 1 to 3.
using TIBSQLDialectType = int;

// Set of TCmpObjType in 32 bits, bit n for ordinal n.
struct TCmpObjSetType {
  std::uint32_t Bits = 0;

  constexpr TCmpObjSetType() = default;
  constexpr explicit TCmpObjSetType(std::uint32_t bits) : Bits(bits) {}
  constexpr TCmpObjSetType(std::initializer_list<TCmpObjType> items) {
    for (TCmpObjType t : items) Bits |= Bit(t);
  }

  static constexpr std::uint32_t Bit(TCmpObjType t) { return std::uint32_t{1} << unsigned(t); }
  static constexpr TCmpObjSetType All() { return TCmpObjSetType(0x7FFFFFu); }

  constexpr bool Contains(TCmpObjType t) const { return (Bits & Bit(t)) != 0; }
  constexpr bool Empty() const { return Bits == 0; }
  constexpr void Include(TCmpObjType t) { Bits |= Bit(t); }
  constexpr void Exclude(TCmpObjType t) { Bits &= ~Bit(t); }

  friend constexpr bool operator==(TCmpObjSetType a, TCmpObjSetType b) = default;
  friend constexpr TCmpObjSetType operator|(TCmpObjSetType a, TCmpObjSetType b) {
    return TCmpObjSetType(a.Bits | b.Bits);
  }
  friend constexpr TCmpObjSetType operator&(TCmpObjSetType a, TCmpObjSetType b) {
    return TCmpObjSetType(a.Bits & b.Bits);
  }
  friend constexpr TCmpObjSetType operator-(TCmpObjSetType a, TCmpObjSetType b) {
    return TCmpObjSetType(a.Bits & ~b.Bits);
  }
};

// Kind codes of metadata objects (TDbObj::Kind).
namespace ObjKind {
constexpr int Domain = 100;       // TDmnData
constexpr int Table = 101;        // TTblData
constexpr int Field = 102;        // TFldData: column or parameter
constexpr int View = 103;         // TViwData
constexpr int Index = 104;        // TIdxData
constexpr int Procedure = 105;    // TPrcData
constexpr int Trigger = 106;      // TTrgData
constexpr int Generator = 107;    // TGnrData
constexpr int Exception = 108;    // TExcData
constexpr int ExtFunction = 109;  // TUdfData
constexpr int Role = 110;         // TRolData
constexpr int Grant = 111;        // TGntData
constexpr int Depend = 112;       // TDependObj
constexpr int PrimaryKey = 113;   // TCtrData, constraint type 0
constexpr int ForeignKey = 114;   // TCtrData, constraint type 2
constexpr int Unique = 115;       // TCtrData, constraint type 1
constexpr int Check = 116;        // TCtrData, constraint type 3
constexpr int Rule = 117;         // other products
constexpr int Default = 118;      // other products
constexpr int Constraint5 = 119;  // TCtrData, constraint type 5 (other products)
constexpr int Package = 120;      // other products
constexpr int Constraint = 121;   // TCtrData before its type is set
constexpr int Constraint7 = 122;  // TCtrData, constraint type 7 (other products)
constexpr int Collation = 123;    // TColData
constexpr int Filter = 124;       // TFltData
constexpr int Plain = 150;        // TDbObj

// True for every constraint kind code (113-116, 119, 121, 122).
constexpr bool IsConstraint(int kind) {
  return (kind >= PrimaryKey && kind <= Check) || kind == Constraint5 || kind == Constraint ||
         kind == Constraint7;
}
}  // namespace ObjKind

// Constraint types of TCtrData (catalog order).
namespace CtrType {
constexpr int PrimaryKey = 0;
constexpr int Unique = 1;
constexpr int ForeignKey = 2;
constexpr int Check = 3;
}  // namespace CtrType
