#include "engine/kinds/type_rules.h"

#include <cmath>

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

namespace {

// How a type stores its values, for what one type can hold of another's.
struct TStorage {
  enum class TKind : std::uint8_t { Other, Exact, Floating, String, Date, TimeStamp };
  TKind Kind = TKind::Other;
  int Bits = 0;         // Exact: the integer under it; Floating: the mantissa
  int Scale = 0;        // Exact, or a dialect 1 NUMERIC kept as a double: decimal places
  int Length = 0;       // String: characters
  std::string CharSet;  // String: empty for the database's
};

int IntegerBits(int Code) {
  switch (Code) {
    case FldType::SmallInt:
      return 16;
    case FldType::Integer:
      return 32;
    case FldType::BigInt:
      return 64;
    default:
      return 0;
  }
}

TStorage StorageOf(const TFldData& F) {
  using K = TStorage::TKind;
  TStorage s;
  if (!F.Dimensions.empty()) return s;
  const int code = F.TypeCode;
  if (const int bits = IntegerBits(code)) {
    s.Kind = K::Exact;
    s.Bits = bits;
  } else if (IsNumericDecimal(code)) {
    // The integer under it as read (or as the catalog's type number says); a dialect 1 NUMERIC
    // beyond 9 digits is a double.
    int bits = IntegerBits(F.BaseType);
    if (bits == 0) bits = F.RawType == 7 ? 16 : F.RawType == 8 ? 32 : F.RawType == 16 ? 64 : 0;
    if (bits == 0 && F.RawType == 27) {
      s.Kind = K::Floating;
      s.Bits = 53;
      s.Scale = F.Scale;
      return s;
    }
    if (bits == 0 && F.RawType == 0 && F.BaseType == 0)
      bits = F.Precision <= 4 && code == FldType::Numeric ? 16 : F.Precision <= 9 ? 32 : 64;
    if (bits == 0) return s;
    s.Kind = K::Exact;
    s.Bits = bits;
    s.Scale = F.Scale;
  } else if (code == FldType::Float) {
    s.Kind = K::Floating;
    s.Bits = 24;
  } else if (code == FldType::DoublePrecision || code == FldType::Double) {
    s.Kind = K::Floating;
    s.Bits = 53;
  } else if ((code == FldType::VarChar || code == FldType::Char) && F.CharLength > 0) {
    s.Kind = K::String;
    s.Length = F.CharLength;
    s.CharSet = F.CharSet;
  } else if (code == FldType::Date) {
    s.Kind = K::Date;
  } else if (code == FldType::TimeStamp) {
    s.Kind = K::TimeStamp;
  }
  return s;
}

// Every value stored as From is stored as To unchanged: more room on both sides of the point,
// a longer string in the same character set, a date that gains a time of day.
bool KeepsEveryValue(const TStorage& To, const TStorage& From) {
  using K = TStorage::TKind;
  if (From.Kind == K::Exact && To.Kind == K::Exact) {
    if (To.Scale < From.Scale) return false;
    // The widest value of From, counted in To's last decimal place, still fits To's integer.
    return std::ldexp(1.0L, From.Bits - 1) * std::pow(10.0L, To.Scale - From.Scale) <=
           std::ldexp(1.0L, To.Bits - 1);
  }
  // A double carries 15 decimal digits, a float 6: enough for every INTEGER, or SMALLINT, with
  // its decimals, to come back as it was. A double with a scale may round to it.
  if (From.Kind == K::Exact && To.Kind == K::Floating)
    return From.Bits <= (To.Bits >= 53 ? 32 : 16) && (To.Scale == 0 || To.Scale >= From.Scale);
  if (From.Kind == K::Floating && To.Kind == K::Floating)
    return To.Bits >= From.Bits && (To.Scale == 0 || (From.Scale != 0 && To.Scale >= From.Scale));
  if (From.Kind == K::String && To.Kind == K::String)
    return To.CharSet == From.CharSet && To.Length >= From.Length;
  return From.Kind == K::Date && To.Kind == K::TimeStamp;
}

}  // namespace

TTypeChange DecideTypeChange(const TFldData& MC, const TFldData& TC) {
  TTypeChange c;
  // A domain missing from its collection stands as its name, as the column's own text has it.
  const TFldData* m = EffectiveDef(MC);
  const TFldData* t = EffectiveDef(TC);
  if (!m) m = &MC;
  if (!t) t = &TC;
  c.MasterType = m->GetTypeText();
  c.TargetType = t->GetTypeText();
  c.Differs = c.MasterType != c.TargetType;
  c.Order = CompareTypes(MC, TC);
  if (!c.Differs) return c;
  if (MC.IsComputed() || TC.IsComputed() || m->IsComputed() || t->IsComputed() ||
      InvolvesBlob(MC) || InvolvesBlob(TC)) {
    c.Values = TValueChange::Unchecked;
    return c;
  }
  c.ScaleRefusedInPlace = ScaleChangeRefused(*m, *t);
  c.Values =
      KeepsEveryValue(StorageOf(*m), StorageOf(*t)) ? TValueChange::None : TValueChange::Counted;
  return c;
}

std::string TTypeChange::ChangedValues(const std::string& QuotedColumn) const {
  if (Values != TValueChange::Counted) return {};
  return QuotedColumn + " IS NOT NULL AND CAST(CAST(" + QuotedColumn + " AS " + MasterType +
         ") AS " + TargetType + ") IS DISTINCT FROM " + QuotedColumn;
}
