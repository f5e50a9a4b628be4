// Helpers shared by the files of the DDL statement reader; not for other readers.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/text.h"
#include "engine/kinds/fld_data.h"
#include "engine/model/objs.h"

namespace ib_parse {

// Statement codes of the executor's statement list.
inline constexpr std::uint8_t kConnect = 0, kReconnect = 1, kCreateDb = 2, kSet = 3, kStatement = 6,
                              kSetNames = 10, kSqlDialect = 12, kDescription = 13;
inline constexpr std::uint8_t aNone = 0, aCreate = 1, aAlter = 2, aDrop = 3, aSet = 8,
                              aDescribe = 11, aInsert = 12, aUpdate = 13, aDelete = 14;
inline constexpr std::uint8_t oNone = 0, oTable = 1, oProcedure = 2, oTrigger = 3, oExtFunction = 4,
                              oException = 5, oIndex = 6, oDomain = 7, oView = 8, oGenerator = 9,
                              oColumn = 10, oParam = 11, oConstraint = 13, oPrimaryKey = 14,
                              oForeignKey = 15, oUnique = 16, oCheck = 17, oRole = 20, oGrant = 21,
                              oFunction = 26;

// Bytes a character takes in the catalog's field length.
inline int BytesPerChar(const std::string& CharSet) {
  // Every name below begins with one of these letters: the others need no upper-cased copy.
  const char first = orbelo_text::UpperAscii(CharSet[0]);
  if (first != 'U' && first != 'G' && first != 'S' && first != 'E' && first != 'K' &&
      first != 'B' && first != 'C')
    return 1;
  const std::string c = orbelo_text::UpperAscii(CharSet);
  if (c == "UTF8" || c == "GB18030") return 4;
  if (c == "UNICODE_FSS") return 3;
  if (c == "SJIS_0208" || c == "EUCJ_0208" || c == "KSC_5601" || c == "BIG_5" || c == "GB_2312" ||
      c == "GBK" || c == "CP943C" || c == "TIS620")
    return c == "TIS620" ? 1 : 2;
  return 1;
}

// The object kind a DROP, DESCRIBE or COMMENT ON word names; -1 for none.
struct KindWord {
  const char* Word;
  int Kind;
  std::uint8_t ObjType;
};
inline constexpr KindWord kKindWords[] = {{"DOMAIN", ObjKind::Domain, oDomain},
                                          {"EXCEPTION", ObjKind::Exception, oException},
                                          {"FUNCTION", ObjKind::ExtFunction, oExtFunction},
                                          {"GENERATOR", ObjKind::Generator, oGenerator},
                                          {"SEQUENCE", ObjKind::Generator, oGenerator},
                                          {"INDEX", ObjKind::Index, oIndex},
                                          {"PROCEDURE", ObjKind::Procedure, oProcedure},
                                          {"ROLE", ObjKind::Role, oRole},
                                          {"TABLE", ObjKind::Table, oTable},
                                          {"TRIGGER", ObjKind::Trigger, oTrigger},
                                          {"VIEW", ObjKind::View, oView}};

inline TSortedObjList* ListOf(TObjs* Objs, int Kind) {
  return Objs ? Objs->ListForKind(Kind) : nullptr;
}

inline TDbObj* FindOf(TObjs* Objs, int Kind, const std::string& Name) {
  TSortedObjList* l = ListOf(Objs, Kind);
  return l ? l->Find(Name) : nullptr;
}

// The type of From (not its name, place, default, nullability, check or description).
inline void CopyType(TFldData& To, const TFldData& From) {
  To.TypeCode = From.TypeCode;
  To.RawType = From.RawType;
  To.ByteLength = From.ByteLength;
  To.CharLength = From.CharLength;
  To.Precision = From.Precision;
  To.Scale = From.Scale;
  To.BaseType = From.BaseType;
  To.SubType = From.SubType;
  To.SubTypeName = From.SubTypeName;
  To.SegmentLength = From.SegmentLength;
  To.CharSet = From.CharSet;
  To.CharSetId = From.CharSetId;
  To.Collation = From.Collation;
  To.CollationId = From.CollationId;
  To.DomainName = From.DomainName;
  To.BodySQL = From.BodySQL;
  To.Dimensions = From.Dimensions;
}

}  // namespace ib_parse
