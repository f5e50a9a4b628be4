// What the server does with a type change, shared by columns and domains: the families of type
// codes, how a change compares, and which changes it refuses in place.
#pragma once

#include <cstdint>
#include <string>

#include "engine/kinds/fld_data.h"

bool IsDateTime(int Code);
bool IsFloating(int Code);
bool IsNumericDecimal(int Code);
// The field definition that stands for a column: its domain's, looked up in the column's own
// collection, for a domain-typed column; the column itself otherwise. Nil for a missing domain.
const TFldData* EffectiveDef(const TFldData& F);
// Digits a NUMERIC or DECIMAL keeps: its precision, else that of the integer under it.
int NumericPrecision(const TFldData& F);
// A NUMERIC or DECIMAL change the server refuses in place (it goes through a copy of the rows).
bool ScaleChangeRefused(const TFldData& MC, const TFldData& TC);
// String length a column is compared by (0 = not a string).
int StringLength(const TFldData& F);
// The column or its domain is a BLOB.
bool InvolvesBlob(const TFldData& F);
// Two computed columns with one expression whose stored types differ.
bool ComputedTypeDiffers(const TFldData& M, const TFldData& T);
// 1 when the server can turn the target type Y into the master type X, 0 when equal, -1 when
// the change narrows or is impossible (also when the array dimensions differ).
int CompareTypes(const TFldData& X, const TFldData& Y);

// What a column's type change does to the values the column already holds.
enum class TValueChange : std::uint8_t {
  None,       // every value converts to an equal one: nothing to count
  Counted,    // a value may be rounded, cut or refused: ChangedValues counts the rows
  Unchecked,  // a BLOB or computed side: no conversion the server could count
};

// A column's type change from target TC to master MC, decided once: the column comparison takes
// its way of carrying the change from it, the hazard search what it does to the rows.
struct TTypeChange {
  bool Differs = false;  // the types differ, domains looked through
  int Order = 0;         // CompareTypes(MC, TC)
  // A NUMERIC or DECIMAL change the server refuses in place (domains looked through): it goes
  // through a copy of the rows.
  bool ScaleRefusedInPlace = false;
  TValueChange Values = TValueChange::None;
  std::string MasterType, TargetType;  // the type texts, domains looked through
  // The condition, over the column written as QuotedColumn, that holds for the rows whose value
  // the change alters or refuses (converted there and back, it does not come back equal); empty
  // unless Values is Counted.
  std::string ChangedValues(const std::string& QuotedColumn) const;
};
TTypeChange DecideTypeChange(const TFldData& MC, const TFldData& TC);
