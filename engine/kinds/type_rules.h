// What the server does with a type change, shared by columns and domains: the families of type
// codes, how a change compares, and which changes it refuses in place.
#pragma once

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
