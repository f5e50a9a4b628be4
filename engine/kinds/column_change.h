// The column comparison: brings each target column to its master definition while keeping its
// data, by ALTER COLUMN where the server allows it and by system-table updates where it does
// not. Conversions the server would refuse are written into the script as comments.
// Targets of ODS 12 and later (the target collection's database information) refuse system-table
// updates: there nullability and defaults use ALTER COLUMN, a domain change ALTER COLUMN TYPE,
// and every other such change rebuilds the column through the scratch column IBCTEMP, whose
// steps are chained (TStatement::RequiresPrevious) so that a failed copy drops nothing.
#pragma once

#include <string>
#include <vector>

#include "engine/kinds/fld_data.h"
#include "engine/kinds/type_rules.h"

class TTblData;

// Every column present in both a master table and its target counterpart (called by
// AlterTables).
void AlterFields(const TCompareContext& Ctx);
// Master computed columns of existing tables that the script dropped after the column phase
// (for a package header emptied on the way, say) are made again, unless something they need is
// still missing.
void CreateDroppedComputedColumns(const TCompareContext& Ctx);
// One column whose create text differs; Changed is set by steps that warrant a closing comment.
void AlterField(const TCompareContext& Ctx, TTblData& M, TFldData& MC, TFldData& TC, bool& Changed);
// Type change by ALTER TABLE ... ALTER COLUMN ... TYPE (or a comment when refused).
void AlterFieldType(const TCompareContext& Ctx, TTblData& M, TFldData& MC, TFldData& TC);
// Type change by direct system-table updates (by a column rebuild on ODS 12 and later).
void ConvertFieldType(const TCompareContext& Ctx, TTblData& M, TFldData& MC, TFldData& TC);
// Rebuilds target column TC of Table through the scratch column IBCTEMP, defined by
// ScratchDefinition (a type or a domain name): dependents dropped or emptied, the table's active
// triggers switched off, the column added, the rows copied and committed, the old column dropped,
// the scratch one renamed, then the After statements. From the copy on, every step runs only
// when the one before succeeded (the first one too when ChainFirst), and a closing block drops
// IBCTEMP again while the old column still exists, so a failed step loses no data. The
// description of Described (TC when nil) is stored again and master grants naming the column
// are granted again.
void RebuildColumnOnto(const TCompareContext& Ctx, TTblData& Table, TFldData& TC,
                       const std::string& ScratchDefinition, const std::vector<std::string>& After,
                       bool ChainFirst, const TFldData* Described);
