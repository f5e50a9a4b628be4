#include "engine/kinds/type_rules.h"

bool IsDateTime(int Code) {
  return Code == FldType::Date || Code == FldType::Time || Code == FldType::TimeStamp;
}
bool IsFloating(int Code) {
  return Code == FldType::Float || Code == FldType::DoublePrecision || Code == FldType::Double;
}
bool IsNumericDecimal(int Code) {
  return Code == FldType::Numeric || Code == FldType::Decimal;
}

// The field definition that stands for a column: its domain's, looked up in the column's own
// collection, for a domain-typed column; the column itself otherwise. Nil for a missing domain.
const TFldData* EffectiveDef(const TFldData& F) {
  if (!F.IsDomainTyped()) return &F;
  return F.DomainFieldDef();
}

// Digits a NUMERIC or DECIMAL keeps: its precision, else that of the integer under it.
int NumericPrecision(const TFldData& F) {
  if (F.Precision > 0) return F.Precision;
  switch (F.BaseType) {
    case FldType::SmallInt:
      return 4;
    case FldType::Integer:
      return 9;
    default:
      return 18;
  }
}

// The server changes a NUMERIC or DECIMAL in place only when no value can lose an integer digit
// (new scale at most new precision minus the old integer digits); anything else, more decimals
// in the same precision included, is refused and goes through a copy of the rows. A type stored
// as a double (dialect 1) converts freely.
bool ScaleChangeRefused(const TFldData& MC, const TFldData& TC) {
  if (!IsNumericDecimal(MC.TypeCode) || !IsNumericDecimal(TC.TypeCode)) return false;
  for (const TFldData* f : {&MC, &TC})
    if (f->BaseType != FldType::SmallInt && f->BaseType != FldType::Integer &&
        f->BaseType != FldType::BigInt)
      return false;
  if (MC.Scale == TC.Scale && NumericPrecision(MC) >= NumericPrecision(TC)) return false;
  return MC.Scale > NumericPrecision(MC) - (NumericPrecision(TC) - TC.Scale) ||
         NumericPrecision(MC) < NumericPrecision(TC);
}

// String length a column is compared by (0 = not a string).
int StringLength(const TFldData& F) {
  int len = (IsStringType(F.TypeCode) && !F.IsComputed()) ? F.CharLength : 0;
  if (F.IsDomainTyped()) {
    if (const TFldData* d = F.DomainFieldDef(); d && IsStringType(d->TypeCode)) len = d->CharLength;
  }
  return len;
}

bool InvolvesBlob(const TFldData& F) {
  if (F.TypeCode == FldType::Blob) return true;
  const TFldData* d = F.IsDomainTyped() ? F.DomainFieldDef() : nullptr;
  return d && d->TypeCode == FldType::Blob;
}

// Two computed columns with one expression whose stored types differ: the server kept the type
// from when the column was made. Only the stored type is compared: lengths follow the character
// sets, and a derived scale is not read. A script gives no type for a computed column that
// declares none (0).
bool ComputedTypeDiffers(const TFldData& M, const TFldData& T) {
  return M.IsComputed() && T.IsComputed() && M.RawType != 0 && T.RawType != 0 &&
         M.RawType != T.RawType;
}

int CompareTypes(const TFldData& X, const TFldData& Y) {
  const TFldData* x = EffectiveDef(X);
  const TFldData* y = EffectiveDef(Y);
  if (!x || !y) return 1;
  int result;
  int a = y->TypeCode, b = x->TypeCode;
  if (a != b || x->BaseType != y->BaseType) {
    if (IsNumericDecimal(a) && y->BaseType != 0) a = y->BaseType;
    if (IsNumericDecimal(b) && x->BaseType != 0) b = x->BaseType;
    switch (a) {
      case FldType::Integer:
        result = b == FldType::SmallInt ? -1 : 1;
        break;
      case FldType::DoublePrecision:
      case FldType::Blob:
        result = -1;
        break;
      case FldType::BigInt:
        result = (b == FldType::Integer || b == FldType::SmallInt) ? -1 : 1;
        break;
      case FldType::Float:
        result = b == FldType::DoublePrecision ? 1 : -1;
        break;
      case FldType::VarChar:
      case FldType::Char:
        result = (b == FldType::VarChar || b == FldType::Char) ? 1 : -1;
        break;
      case FldType::SmallInt:
        result = (b == FldType::Integer || b == FldType::BigInt) ? 1 : -1;
        break;
      default:
        result = 1;
    }
  } else if ((a == FldType::VarChar || a == FldType::Char) &&
             (b == FldType::VarChar || b == FldType::Char)) {
    result = y->CharLength < x->CharLength ? 1 : (y->CharLength > x->CharLength ? -1 : 0);
  } else {
    result = 0;
  }
  if (!TFldData::SameDimensions(X, Y)) result = -1;
  return result;
}
