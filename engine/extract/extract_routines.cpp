// The readers of routines and what they use: external functions and blob filters, procedures,
// stored functions, packages, triggers, exceptions.
#include "engine/extract/ib_database_extract.h"

#include <algorithm>
#include <vector>

#include "engine/access/dbc_db_engine.h"
#include "engine/extract/extract_rows.h"
#include "engine/kinds/exc_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/flt_data.h"
#include "engine/kinds/fnc_data.h"
#include "engine/kinds/pkg_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/kinds/udf_data.h"
#include "engine/model/objs.h"
#include "engine/model/trigger_type.h"

using namespace ExtractDecode;
using namespace extract_rows;

// Reads the external functions into the structure, then hands on to extractFilters. On Firebird 3
// catalogs these are the legacy functions outside packages. For each function row a second query,
// bound by name, reads that function's arguments ordered by position. The argument at the return
// position fills the function's return definition. Every argument with a nonzero position is also
// added to the argument list.
void TIBDBExtract::extractFunctions() {
  DoLogNextLine("Extracting functions...");
  // The census counted exactly the rows functionsFrom selects, so zero means the list would be
  // empty. Filters are counted on their own, so they are still read.
  if (FCensus.Functions == 0) {
    extractFilters();
    return;
  }
  // FQuery is shared by every reader; setLines closes it and replaces its text, so nothing it held
  // before survives this call.
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  // The columns read, not "*": every further column costs the server on each row.
  setLines(q, {"select RDB$FUNCTION_NAME, RDB$ENTRYPOINT, RDB$MODULE_NAME, RDB$DESCRIPTION, "
               "RDB$RETURN_ARGUMENT " + functionsFrom() + "order by Rdb$Function_Name "});
  // The function name goes in as a parameter, so a name with a quote cannot break the text.
  auto args = DBCConnection->CreateQuery(this);
  // The argument text depends on FCaps. The precision column is only selected when the probe found
  // RDB$FUNCTION_ARGUMENTS.RDB$FIELD_PRECISION, and decode reads it on the same condition, so the
  // column is never looked up unselected.
  std::vector<std::string> lines = {
      "Select A.Rdb$Field_Type, A.Rdb$Field_Length, A.Rdb$Field_Scale,",
      "A.Rdb$Field_Sub_Type, A.Rdb$Character_Set_ID, A.Rdb$Mechanism,",
      "A.Rdb$Argument_Position,"};
  if (FCaps.ArgumentPrecision) lines.push_back("A.Rdb$Field_Precision,");
  // The character set's name and bytes per character come from correlated subselects. An argument
  // whose set id has no row still returns its row, with those two columns NULL, which str and num
  // read as empty and 0.
  for (const char* l :
       {"(Select C.RDB$Character_Set_Name from Rdb$Character_Sets C",
        "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Character_Set_Name,",
        "(Select C.RDB$Bytes_Per_Character from Rdb$Character_Sets C",
        "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Bytes_Per_Character",
        "from Rdb$Function_Arguments A", "where A.Rdb$Function_Name=:FUNCTION_NAME",
        "Order by A.Rdb$Argument_Position"})
    lines.push_back(l);
  setLines(*args, lines);

  // Fills one field from the current argument row. For string types CharLength is ByteLength
  // divided by the set's bytes per character: a length of 40 in a set of 4 bytes gives 10. A
  // missing or zero byte count reads as 0, and std::max turns the divisor into 1, so the length
  // stays in bytes. Other types keep CharLength equal to ByteLength.
  auto decode = [this](TDBCQuery& a, TFldData& f) {
    f.RawType = num(a, "RDB$FIELD_TYPE");
    f.TypeCode = mapRawType(f);
    f.ByteLength = num(a, "RDB$FIELD_LENGTH");
    f.CharLength = f.ByteLength;
    if (isStringType(f.TypeCode))
      f.CharLength = f.ByteLength / std::max(1, num(a, "RDB$BYTES_PER_CHARACTER"));
    DecodeNumeric(f, num(a, "RDB$FIELD_SUB_TYPE"), num(a, "RDB$FIELD_SCALE"),
                  FCaps.ArgumentPrecision,
                  FCaps.ArgumentPrecision ? num(a, "RDB$FIELD_PRECISION") : 0);
    // SubType is assigned after DecodeNumeric, so the field keeps the catalog's raw subtype
    // whatever that call left there.
    f.SubType = num(a, "RDB$FIELD_SUB_TYPE");
    // External function arguments record only a character set: collation name empty, id 0.
    f.SetCharSetInfo(num(a, "RDB$CHARACTER_SET_ID"), name(a, "RDB$CHARACTER_SET_NAME"), "", 0);
  };

  q.Open();
  while (!q.Eof()) {
    // The function stays owned by its unique_ptr until AddObject takes it, so an exception while
    // reading arguments frees it.
    auto fn = std::make_unique<TUdfData>(o);
    fn->Name = name(q, "RDB$FUNCTION_NAME");
    fn->EntryPoint = name(q, "RDB$ENTRYPOINT");
    fn->ModuleName = name(q, "RDB$MODULE_NAME");
    fn->Description = str(q, "RDB$DESCRIPTION");
    const int returnArg = num(q, "RDB$RETURN_ARGUMENT");
    // Rebinding the name and reopening reuses the same statement text for every function; the
    // Close after the inner loop is needed before the next Open.
    args->ParamByName("FUNCTION_NAME").setString(fn->Name);
    args->Open();
    while (!args->Eof()) {
      const int position = num(*args, "RDB$ARGUMENT_POSITION");
      const int mechanism = num(*args, "RDB$MECHANISM");
      // A return argument with a nonzero position is decoded twice: into ReturnDef here and as an
      // ordinary argument below. Position 0 only ever fills the return definition.
      if (position == returnArg) {
        TFldData& r = *fn->ReturnDef;
        decode(*args, r);
        if (mechanism == -1) fn->FreeIt = true;
        if (mechanism == 0) r.ByValue = true;
        if (mechanism == 2) r.ByDescriptor = true;
        // With returnArg 0 the return value has no argument position, and ReturnsParam is left as
        // constructed.
        if (returnArg != 0) r.ReturnsParam = returnArg;
        r.OwnerObject = fn.get();
        r.RelationName = fn->Name;
      }
      if (position != 0) {
        auto a = std::make_unique<TFldData>(o);
        decode(*args, *a);
        // Only mechanisms 2 and 5 mark an ordinary argument; any other value leaves decode's
        // result unchanged.
        if (mechanism == 2) a->ByDescriptor = true;
        // Passed by reference, NULL as a null pointer.
        if (mechanism == 5) a->NullAllowed = true;
        fn->AddArgument(std::move(a));
      }
      args->Next();
    }
    args->Close();
    // logObject writes the line only with ShowFullLog set, but processes pending messages for
    // every object.
    logObject("---" + fn->Name);
    o->AddObject(std::move(fn));
    q.Next();
  }
  // finish clears FQuery's text; the argument query is a separate object and is not touched by it.
  finish(q);
  extractFilters();
}

// Reads the blob filters, one TFltData per row. Here it is reached from extractFunctions, so it
// runs only when coFunction is extracted, the same kind under which census counts filters.
void TIBDBExtract::extractFilters() {
  // The count stays 0 when the census left filters out, and nothing is queried.
  if (FCensus.Filters == 0) return;
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  setLines(q, {"select RDB$FUNCTION_NAME, RDB$DESCRIPTION, RDB$MODULE_NAME, RDB$ENTRYPOINT, "
               "RDB$INPUT_SUB_TYPE, RDB$OUTPUT_SUB_TYPE " + filtersFrom() +
               "order by RDB$FUNCTION_NAME"});
  q.Open();
  while (!q.Eof()) {
    auto f = std::make_unique<TFltData>(o);
    f->Name = name(q, "RDB$FUNCTION_NAME");
    f->Description = str(q, "RDB$DESCRIPTION");
    f->ModuleName = Trim(str(q, "RDB$MODULE_NAME"));
    f->EntryPoint = Trim(str(q, "RDB$ENTRYPOINT"));
    f->InputType = num(q, "RDB$INPUT_SUB_TYPE");
    f->OutputType = num(q, "RDB$OUTPUT_SUB_TYPE");
    logObject("---" + f->Name);
    o->AddObject(std::move(f));
    q.Next();
  }
  finish(q);
}

// Reads the packages, on Firebird 3 catalogs only, with header and body source. A second query
// then gathers the descriptions of packaged procedures, functions and their parameters. Each
// description goes into its package's MemberDescriptions, keyed by kind and quoted dotted name.
void TIBDBExtract::extractPackages() {
  if (!FCaps.Firebird3 || FCensus.Packages == 0) return;
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  setLines(q, {"select RDB$PACKAGE_NAME, RDB$PACKAGE_HEADER_SOURCE, RDB$PACKAGE_BODY_SOURCE, "
               "RDB$DESCRIPTION " + packagesFrom() + "order by RDB$PACKAGE_NAME"});
  q.Open();
  while (!q.Eof()) {
    auto p = std::make_unique<TPkgData>(o);
    p->Name = name(q, "RDB$PACKAGE_NAME");
    p->HeaderSource = Trim(ToCrLf(str(q, "RDB$PACKAGE_HEADER_SOURCE")));
    p->BodySQL = Trim(ToCrLf(str(q, "RDB$PACKAGE_BODY_SOURCE")));
    p->Description = str(q, "RDB$DESCRIPTION");
    logObject("---" + p->Name);
    o->AddObject(std::move(p));
    q.Next();
  }
  finish(q);
  // The packaged routines' descriptions and their parameters'.
  setLines(q, {"select 'PROCEDURE' K, RDB$PACKAGE_NAME PK, RDB$PROCEDURE_NAME N, "
               "cast(null as char(63)) P, RDB$DESCRIPTION D from RDB$PROCEDURES "
               "where RDB$PACKAGE_NAME is not null and RDB$DESCRIPTION is not null union all "
               "select 'FUNCTION', RDB$PACKAGE_NAME, RDB$FUNCTION_NAME, null, RDB$DESCRIPTION "
               "from RDB$FUNCTIONS "
               "where RDB$PACKAGE_NAME is not null and RDB$DESCRIPTION is not null union all "
               "select 'PROCEDURE PARAMETER', RDB$PACKAGE_NAME, RDB$PROCEDURE_NAME, "
               "RDB$PARAMETER_NAME, RDB$DESCRIPTION from RDB$PROCEDURE_PARAMETERS "
               "where RDB$PACKAGE_NAME is not null and RDB$DESCRIPTION is not null union all "
               "select 'FUNCTION PARAMETER', RDB$PACKAGE_NAME, RDB$FUNCTION_NAME, "
               "RDB$ARGUMENT_NAME, RDB$DESCRIPTION from RDB$FUNCTION_ARGUMENTS "
               "where RDB$PACKAGE_NAME is not null and RDB$DESCRIPTION is not null"});
  q.Open();
  // Next runs after every row, skipped ones included, so continue cannot stall the loop.
  for (; !q.Eof(); q.Next()) {
    // A description whose package was not read, for instance one left out by the IBE$ rule in
    // packagesFrom, finds no TPkgData and is dropped.
    auto* p = dynamic_cast<TPkgData*>(o->Packages.Find(name(q, "PK")));
    if (p == nullptr) continue;
    // K is trimmed since the union may pad its shorter literals to the longest one. A parameter X
    // of procedure P1 in package PK gives the key PROCEDURE PARAMETER PK.P1.X, with each name in
    // the form QuoteName gives it.
    std::string key = Trim(str(q, "K")) + " " + p->QuoteName(p->Name) + "." +
                      p->QuoteName(name(q, "N"));
    if (!isNull(q, "P")) key += "." + p->QuoteName(name(q, "P"));
    // When two rows give the same key, the later row's description wins.
    p->MemberDescriptions[key] = str(q, "D");
  }
  finish(q);
}

// Columns a routine parameter query adds to its own (P): the type of its field source (F), and
// with the parameter mechanism the parameter's own attributes.
std::vector<std::string> TIBDBExtract::routineParamColumns(const char* Mechanism) const {
  // The F_ and P_ aliases keep the field source's columns apart from the parameter's columns of
  // the same name, such as RDB$FIELD_NAME, RDB$DEFAULT_SOURCE and RDB$COLLATION_ID. The last two
  // lines stay unaliased, so readRoutineParam reads them as RDB$CHARACTER_SET_ID, RDB$COLLATION_ID
  // and RDB$DEFAULT_SOURCE.
  std::vector<std::string> lines = {
      "F.RDB$FIELD_NAME F_FIELD_NAME,",
      "F.RDB$FIELD_TYPE F_FLD_TYPE,", "F.RDB$FIELD_LENGTH F_FLD_LENGTH,",
      "F.RDB$CHARACTER_LENGTH F_CHR_LENGTH,", "F.RDB$FIELD_SUB_TYPE F_FLD_SUB_TYPE,",
      "F.RDB$SEGMENT_LENGTH F_SEGMENT_LENGTH,"};
  if (FCaps.FieldPrecision) lines.push_back("F.RDB$FIELD_PRECISION F_FLD_PRECISION,");
  if (FCaps.ParameterMechanism) {
    // The mechanism column's name is spliced in because the callers pass different names:
    // RDB$PARAMETER_MECHANISM for procedures and RDB$ARGUMENT_MECHANISM for functions.
    lines.push_back(std::string("P.RDB$FIELD_SOURCE P_FIELD_SOURCE, P.") + Mechanism +
                    " P_MECHANISM, P.RDB$NULL_FLAG P_NULL_FLAG,");
    lines.push_back("P.RDB$DEFAULT_SOURCE P_DEFAULT_SOURCE, P.RDB$COLLATION_ID P_COLLATION_ID,");
    lines.push_back("P.RDB$RELATION_NAME P_RELATION_NAME, P.RDB$FIELD_NAME P_FIELD_NAME,");
  }
  // Every line but the last ends in a comma, because callers append their from clause right after
  // this list.
  lines.push_back("F.RDB$FIELD_SCALE F_FLD_SCALE, F.RDB$Character_Set_ID,");
  lines.push_back("F.RDB$Collation_ID, F.RDB$DEFAULT_SOURCE");
  return lines;
}

// One row of routineParamColumns into F (owner and relation name already set): its type, and
// with the parameter mechanism its domain or column, null flag, collation and own default.
void TIBDBExtract::readRoutineParam(TDBCQuery& a, TFldData& F) {
  TObjs* o = objs();
  // The type comes from the field source F, not from the parameter row.
  F.RawType = num(a, "F_FLD_TYPE");
  F.TypeCode = mapRawType(F);
  F.ByteLength = num(a, "F_FLD_LENGTH");
  F.CharLength = num(a, "F_CHR_LENGTH");
  const int subType = num(a, "F_FLD_SUB_TYPE");
  F.SubType = subType;
  F.SegmentLength = num(a, "F_SEGMENT_LENGTH");
  DecodeNumeric(F, subType, num(a, "F_FLD_SCALE"), FCaps.FieldPrecision,
                FCaps.FieldPrecision ? num(a, "F_FLD_PRECISION") : 0);
  // Names are looked up in the maps readCatalogNames fills, so it must have run first.
  // extractProcedures and extractStoredFunctions call it before reading.
  F.SetCharSetInfo(num(a, "RDB$CHARACTER_SET_ID"), charSetName(a, "RDB$CHARACTER_SET_ID"),
                   collationName(a, "RDB$CHARACTER_SET_ID", "RDB$COLLATION_ID"),
                   num(a, "RDB$COLLATION_ID"));
  // Without the mechanism columns no P_ column was selected. The field source's default is kept
  // and the collation is cleared.
  if (!FCaps.ParameterMechanism) {
    // Older catalogs: the type alone, as the parameter list showed it then.
    F.DefaultSource = CleanDefault(str(a, "RDB$DEFAULT_SOURCE"));
    F.Collation.clear();
    F.CollationId = 0;
    return;
  }
  F.DefaultSource = CleanDefault(str(a, "P_DEFAULT_SOURCE"));
  // A P_NULL_FLAG of 0 or NULL, which num reads as 0, means nullable.
  F.Nullable = num(a, "P_NULL_FLAG") == 0;
  const std::string source = name(a, "P_FIELD_SOURCE");
  const std::string relation = name(a, "P_RELATION_NAME");
  // Only mechanism 1 sets TypeOf. With a relation name present the parameter takes that column's
  // type, and TypeOfRelation and TypeOfColumn record which column.
  const bool typeOf = num(a, "P_MECHANISM") == 1;
  TDbObj* owner = F.OwnerObject;
  if (typeOf && !relation.empty()) {
    F.TypeOf = true;
    F.TypeOfRelation = relation;
    F.TypeOfColumn = name(a, "P_FIELD_NAME");
    // The dependency goes to the table if the structure holds one by that name, otherwise to a
    // view. A relation that is neither adds no dependency.
    if (TDbObj* t = o->FindTable(relation))
      AddDependency(o, owner, t, -1, -1, F.TypeOfColumn);
    else if (TDbObj* v = o->FindView(relation))
      AddDependency(o, owner, v, -1, -1, F.TypeOfColumn);
  } else if (source.rfind("RDB$", 0) != 0) {
    // A source not starting with RDB$ is taken as a domain: a source D_MONEY makes the field
    // domain-typed with DomainName D_MONEY. Sources starting with RDB$ keep the type as decoded.
    F.TypeOf = typeOf;
    F.DomainName = source;
    // This replaces the code mapRawType gave; the catalog's raw type stays in RawType.
    F.TypeCode = FldType::DomainTyped;
    if (TDbObj* d = o->FindDomain(source)) AddDependency(o, owner, d, -1, -1, "");
  }
  // Only parameters typed from a column or a domain get here. Plain types keep their field
  // source's character set and collation.
  if (!F.TypeOfRelation.empty() || F.IsDomainTyped()) {
    // The type's own collation comes with it; a parameter may name another one.
    F.Collation = collationName(a, "RDB$CHARACTER_SET_ID", "P_COLLATION_ID");
    F.CollationId = num(a, "P_COLLATION_ID");
    // The character set is dropped as well, because it comes with the referenced type.
    F.CharSet.clear();
    F.CharSetId = 0;
  }
}

// Reads the standalone procedures and their parameters from one joined statement, grouping
// consecutive rows by procedure name. The name maps are filled first because readRoutineParam
// resolves names through them. The method ends by reading stored functions and packages, so both
// depend on coProcedure being extracted.
void TIBDBExtract::extractProcedures() {
  DoLogNextLine("Extracting procedures...");
  TObjs* o = objs();
  readCatalogNames();
  // The procedures and their parameters in one statement, a procedure's parameters in the
  // rows that follow it; a parameter whose field source is missing is left out.
  auto q = DBCConnection->CreateQuery(this);
  std::vector<std::string> lines = {
      " Select PR.rdb$Procedure_Name PR_NAME, PR.rdb$Description PR_DESCRIPTION, ",
      " PR.rdb$Procedure_Source ",
      std::string(FCaps.Firebird3 ? ", PR.rdb$engine_name, PR.rdb$entrypoint " : ""),
      ", P.RDB$PARAMETER_NAME,", "P.RDB$PARAMETER_TYPE,", "P.RDB$PARAMETER_NUMBER,",
      "P.RDB$DESCRIPTION,"};
  for (const std::string& l : routineParamColumns("RDB$PARAMETER_MECHANISM")) lines.push_back(l);
  lines.push_back(" from rdb$procedures PR ");
  lines.push_back(" left join rdb$procedure_parameters P on "
                  "P.rdb$procedure_name = PR.rdb$procedure_name");
  // The package test is in the ON clause, not in WHERE. A procedure whose parameters are all
  // excluded still returns one row, with NULL parameter columns.
  if (FCaps.Firebird3) lines.push_back(" and P.rdb$package_name is null");
  lines.push_back(" left join rdb$fields F on F.rdb$field_name = P.rdb$field_source");
  // System flag 1 excludes system procedures; NULL is kept.
  lines.push_back(" where (PR.Rdb$System_Flag <> 1 or PR.Rdb$System_Flag is Null) ");
  if (FCaps.Firebird3) lines.push_back(" and PR.rdb$package_name is null ");
  if (ibeFilter()) lines.push_back(" and PR.rdb$procedure_name not like 'IBE$%' ");
  // Parameter type 0 sorts before type 1, and numbers ascend within each type, so the Add calls
  // receive parameters in that order.
  lines.push_back(" order by PR.rdb$procedure_name, P.rdb$parameter_type, P.rdb$parameter_number ");
  setLines(*q, lines);

  TDBCQuery& a = *q;
  a.Open();
  while (!a.Eof()) {
    auto p = std::make_unique<TPrcData>(o);
    // The untrimmed name is kept because grouping compares the raw column text of later rows with
    // it.
    const std::string rawName = str(a, "PR_NAME");
    p->Name = Trim(rawName);
    p->Description = str(a, "PR_DESCRIPTION");
    if (FCaps.Firebird3) {
      p->EngineName = name(a, "RDB$ENGINE_NAME");
      p->EntryPoint = Trim(str(a, "RDB$ENTRYPOINT"));
    }
    p->BodySQL = Trim(ToCrLf(str(a, "RDB$PROCEDURE_SOURCE")));
    p->ExtractedBody = p->BodySQL;

    // The inner loop consumes every row of this procedure, its first row included, so the outer
    // loop needs no Next. Rows (A,x), (A,y), (B,NULL) give A two parameters and B none.
    for (; !a.Eof() && str(a, "PR_NAME") == rawName; a.Next()) {
      // This skips the left join's NULL row of a procedure without parameters, and parameters
      // whose field source has no RDB$FIELDS row.
      if (isNull(a, "RDB$PARAMETER_NAME") || isNull(a, "F_FIELD_NAME")) continue;
      auto f = std::make_unique<TFldData>(o);
      f->Name = name(a, "RDB$PARAMETER_NAME");
      f->RelationName = p->Name;
      f->OwnerObject = p.get();
      f->Description = str(a, "RDB$DESCRIPTION");
      readRoutineParam(a, *f);
      // A parameter type other than 0 or 1 is not added, and its unique_ptr frees it.
      const int type = num(a, "RDB$PARAMETER_TYPE");
      if (type == 0)
        p->AddInputParam(std::move(f));
      else if (type == 1)
        p->AddOutputParam(std::move(f));
    }
    logObject("---" + p->Name);
    o->AddObject(std::move(p));
  }
  a.Close();
  // Stored functions are read from here, not from the step table, so they follow coProcedure, the
  // kind census counts them under.
  extractStoredFunctions();
  extractPackages();  // their routines are not standalone procedures
}

// Reads the stored functions outside packages, Firebird 3 only, with their arguments from one
// joined statement. Rows are grouped by function name as the procedures are. The argument at the
// return position becomes the return parameter; every other argument becomes an input.
void TIBDBExtract::extractStoredFunctions() {
  if (!FCaps.Firebird3) return;
  TObjs* o = objs();
  // readCatalogNames reads at most once per extraction, so calling it again after
  // extractProcedures costs nothing.
  readCatalogNames();
  if (FCensus.StoredFunctions == 0) return;
  // The functions and their arguments in one statement, as the procedures are read.
  auto q = DBCConnection->CreateQuery(this);
  std::vector<std::string> lines = {
      "select FN.rdb$function_name FN_NAME, FN.rdb$function_source, FN.rdb$description "
      "FN_DESCRIPTION, FN.rdb$deterministic_flag, ",
      "FN.rdb$return_argument, FN.rdb$engine_name, FN.rdb$entrypoint, ",
      "P.RDB$ARGUMENT_NAME, P.RDB$ARGUMENT_POSITION, P.RDB$DESCRIPTION,"};
  for (const std::string& l : routineParamColumns("RDB$ARGUMENT_MECHANISM")) lines.push_back(l);
  // The functions' own conditions, as the census counts them, after the joins of their rows.
  std::string from = storedFunctionsFrom();
  // storedFunctionsFrom holds from and where in one string. Splitting at " where " puts the two
  // left joins between the table and its conditions, so "from rdb$functions FN where (...)"
  // becomes "from rdb$functions FN", then the joins, then " where (...)".
  const size_t where = from.find(" where ");
  lines.push_back(from.substr(0, where));
  lines.push_back("left join RDB$FUNCTION_ARGUMENTS P on P.RDB$FUNCTION_NAME = FN.RDB$FUNCTION_NAME "
                  "and P.RDB$PACKAGE_NAME is null");
  lines.push_back("left join RDB$FIELDS F on F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE");
  lines.push_back(from.substr(where));
  lines.push_back(" order by FN.rdb$function_name, P.RDB$ARGUMENT_POSITION");
  setLines(*q, lines);
  TDBCQuery& a = *q;
  a.Open();
  while (!a.Eof()) {
    auto p = std::make_unique<TFncData>(o);
    const std::string rawName = str(a, "FN_NAME");
    p->Name = Trim(rawName);
    p->Description = str(a, "FN_DESCRIPTION");
    // Any nonzero flag counts as deterministic; NULL reads as 0 and does not.
    p->Deterministic = num(a, "RDB$DETERMINISTIC_FLAG") != 0;
    p->EngineName = name(a, "RDB$ENGINE_NAME");
    p->EntryPoint = Trim(str(a, "RDB$ENTRYPOINT"));
    p->BodySQL = Trim(ToCrLf(str(a, "RDB$FUNCTION_SOURCE")));
    p->ExtractedBody = p->BodySQL;
    const int returnArg = num(a, "RDB$RETURN_ARGUMENT");
    for (; !a.Eof() && str(a, "FN_NAME") == rawName; a.Next()) {
      // This skips the NULL row of a function without arguments, and arguments whose field source
      // has no RDB$FIELDS row.
      if (isNull(a, "RDB$ARGUMENT_POSITION") || isNull(a, "F_FIELD_NAME")) continue;
      auto f = std::make_unique<TFldData>(o);
      f->Name = name(a, "RDB$ARGUMENT_NAME");
      f->RelationName = p->Name;
      f->OwnerObject = p.get();
      f->Description = str(a, "RDB$DESCRIPTION");
      readRoutineParam(a, *f);
      // An argument whose position equals the function's return argument becomes the return
      // parameter, even at position 0.
      if (num(a, "RDB$ARGUMENT_POSITION") == returnArg)
        p->SetReturnParam(std::move(f));
      else
        p->AddInputParam(std::move(f));
    }
    logObject("---" + p->Name);
    o->AddObject(std::move(p));
  }
  a.Close();
}

// Reads the user triggers, those without a relation included, and leaves out the ones behind check
// constraints. Each trigger's 64-bit type is split into a time and an event by SingleEventTrigger.
void TIBDBExtract::extractTriggers() {
  DoLogNextLine("Extracting triggers...");
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  // With the left join, a trigger without a relation has a NULL R.rdb$system_flag and passes the
  // first test. Such a trigger must then have system flag 0 or NULL. Triggers listed in
  // RDB$CHECK_CONSTRAINTS are left out, and so are sourceless CHECK_ triggers on views.
  std::vector<std::string> lines = {
      " select T.RDB$TRIGGER_NAME, T.RDB$RELATION_NAME, T.RDB$TRIGGER_SOURCE, T.RDB$DESCRIPTION,",
      " T.RDB$TRIGGER_TYPE, T.RDB$TRIGGER_BLR, T.RDB$TRIGGER_SEQUENCE, T.RDB$TRIGGER_INACTIVE,",
      " T.RDB$SYSTEM_FLAG ",
      FCaps.Firebird3 ? ", T.RDB$ENGINE_NAME, T.RDB$ENTRYPOINT " : "",
      " from rdb$triggers T ",
      // Database and DDL triggers have no relation.
      " left join rdb$relations R on R.rdb$relation_name = T.rdb$relation_name",
      " where (R.rdb$system_flag <> 1 or R.rdb$system_flag is Null) ",
      " and (T.rdb$relation_name is not null or T.rdb$system_flag = 0 or ",
      "  T.rdb$system_flag is null) ",
      " and NOT EXISTS (SELECT * FROM RDB$CHECK_CONSTRAINTS CHK WHERE ",
      " T.RDB$TRIGGER_NAME = CHK.RDB$TRIGGER_NAME) ",
      " and not (R.rdb$view_blr is not null",
      " and T.rdb$trigger_name like 'CHECK_%' ",
      " and T.rdb$trigger_source is null)"};
  if (ibeFilter()) lines.push_back(" and T.rdb$trigger_name not like 'IBE$%' ");
  lines.push_back(" order by T.rdb$trigger_name ");
  setLines(q, lines);
  q.Open();
  while (!q.Eof()) {
    auto t = std::make_unique<TTrgData>(o);
    t->Name = name(q, "RDB$TRIGGER_NAME");
    t->SetRelationName(name(q, "RDB$RELATION_NAME"));
    t->Position = num(q, "RDB$TRIGGER_SEQUENCE");
    t->BodySQL = ToCrLf(Trim(str(q, "RDB$TRIGGER_SOURCE")));
    t->ExtractedBody = t->BodySQL;
    if (FCaps.Firebird3) {
      t->EngineName = name(q, "RDB$ENGINE_NAME");
      t->EntryPoint = Trim(str(q, "RDB$ENTRYPOINT"));
    }
    // An inactive flag of 0 or NULL counts as active.
    t->Active = num(q, "RDB$TRIGGER_INACTIVE") == 0;
    t->Description = str(q, "RDB$DESCRIPTION");
    // The type is read through asInt64 directly; num would cast it to int.
    t->TriggerType = q.FieldByName("RDB$TRIGGER_TYPE").asInt64();
    const TTriggerTimeEvent single = SingleEventTrigger(t->TriggerType);
    t->TriggerTime = single.Time;
    t->TriggerEvents = single.Event;
    logObject("---" + t->Name);
    o->AddObject(std::move(t));
    q.Next();
  }
  finish(q);
}

// Reads the user exceptions, system flag 0 or NULL, with message and description.
void TIBDBExtract::extractExceptions() {
  DoLogNextLine("Extracting exceptions...");
  TObjs* o = objs();
  // Messages are read as stored, without character-set conversion, on the attachment at hand;
  // names and descriptions are read in the connection's character set like every other kind.
  TDBCQuery& q = *FQuery;
  // The message is cast to octets of at most 4092 bytes, so its bytes arrive without conversion.
  setLines(q, {"select e.rdb$exception_name, e.rdb$description,",
               "cast(e.rdb$message as varchar(4092) character set octets) rdb$message",
               "from rdb$exceptions e",
               "where (e.rdb$system_flag = 0 or e.rdb$system_flag is null)",
               "order by e.rdb$exception_name"});
  q.Open();
  while (!q.Eof()) {
    auto e = std::make_unique<TExcData>(o);
    e->Name = name(q, "RDB$EXCEPTION_NAME");
    e->ExceptionMessage = str(q, "RDB$MESSAGE");
    e->Description = str(q, "RDB$DESCRIPTION");
    logObject("---" + e->Name);
    o->AddObject(std::move(e));
    q.Next();
  }
  finish(q);
}
