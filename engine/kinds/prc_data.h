// The stored procedure kind. A procedure in the way of a change is altered to the empty body
// (GetEmptyBody, which frees its dependencies); new procedures are created empty so that
// anything may refer to them, and get their full bodies once everything they need exists.
#pragma once

#include <string>

#include "engine/kinds/fld_data.h"
#include "engine/model/db_obj.h"
#include "engine/model/obj_list.h"

// A stored procedure (Kind 105); owns its TFldData parameters.
class TPrcData : public TDbObj {
 public:
  explicit TPrcData(TObjs* AObjs);
  ~TPrcData() override;

  // The target has this procedure with the empty body and its full body is still to be
  // scripted; set on a procedure and its counterpart together (SetBodyEmptied).
  bool BodyEmptied = false;
  std::string ExtractedBody;  // second copy of the body as read from the catalog
  TColumnList InputParams;    // TFldData keyed by parameter name, catalog order
  TColumnList OutputParams;
  // Other products.
  bool ReturnsTable = false;
  std::int32_t ProcNumber = 0;
  bool IsFunction = false;
  std::string ObjectFile1, ObjectFile2, Language, Attributes, WithOptions;
  bool Strict = false;
  bool ReturnsSet = false;
  // An external-engine routine (EXTERNAL NAME '<EntryPoint>' ENGINE <EngineName>); its BodySQL
  // is the engine's own text, if any. It has no body to empty.
  std::string EngineName, EntryPoint;
  bool IsExternal() const { return !EngineName.empty(); }

  // Appends a parameter (owner and relation name set) and returns it.
  TFldData* AddInputParam(std::unique_ptr<TFldData> Param);
  TFldData* AddOutputParam(std::unique_ptr<TFldData> Param);
  // Frees every parameter of both lists.
  void ClearParams();

  // "(in,...)" and " RETURNS(out,...)" clauses, each closed by CR LF; empty without parameters.
  virtual std::string GetParamsSQL() const;
  // The word of the create, alter and drop texts.
  virtual const char* RoutineWord() const { return "PROCEDURE"; }
  // "PROCEDURE <name><params> AS" CR LF + Body; an external routine names its entry point and
  // engine instead.
  std::string GetProcedureText(const std::string& Body) const;
  // A stored function's result type; nil for a procedure.
  virtual const TFldData* GetReturnParam() const { return nullptr; }
  // Set on a target routine once the script gave it the master's parameters (the domains and
  // columns its own used may then go).
  bool ParamsFromMaster = false;
  // Whether a parameter (or a function's result) takes its type from the domain or column.
  bool ParamsUseDomain(const std::string& Domain) const;
  bool ParamsUseColumn(const std::string& Relation, const std::string& Column) const;
  // Whether a parameter is TYPE OF COLUMN of this table or view.
  bool ParamsUseRelation(const std::string& Relation) const;
  std::string GetAlterEmptySQL() const;

  std::string GetDisplayName() const override { return GetFullName(); }
  // "CREATE " + the procedure text of BodySQL.
  std::string GetCreateSQL() const override;
  // Base behaviour, then the computed columns that still use this procedure are dropped.
  void DropDependents() override;
  // The signature's prerequisites, the base behaviour, then the views the body uses are created
  // (or re-created when changed).
  void CreatePrerequisites() override;
  // Master side: the views, tables and table columns that TYPE OF COLUMN parameters (or the
  // result) name and that the script has not made yet are made now.
  void CreateSignaturePrerequisites() override;
  std::string GetRecreateSQL() const override { return GetCreateSQL(); }
  // "DROP PROCEDURE <name>" ("DROP FUNCTION" for a function).
  std::string GetDropSQL() const override;
  // "ALTER " + the procedure text of BodySQL.
  std::string GetAlterSQL() const override;

  const char* ClassName() const override { return "TPrcData"; }
  TColumnList* GetInputParams() override { return &InputParams; }
  TColumnList* GetOutputParams() override { return &OutputParams; }
  // " BEGIN EXIT; END"; " BEGIN EXIT; SUSPEND; END" when there are output parameters, so that
  // what selects from the procedure is still accepted. Every comparison with "the empty body"
  // goes through here.
  std::string GetEmptyBody() const override;
  // On a target procedure that exists and is not empty yet: the body becomes the empty body,
  // its prerequisites stop pending, the master namesake gets BodyEmptied; with Emit an ALTER
  // statement (action "empty body") is added and CurrentSQL follows.
  void EmptyBody(bool Emit) override;
  void SetBodyEmptied(bool Value) override;
  // "CREATE PROCEDURE <name><params> AS" CR LF + the empty body.
  std::string GetCreateEmptySQL() const override;

 private:
  TFldData* addParam(TColumnList& List, std::unique_ptr<TFldData> Param);
  // A view the signature names is being made: a view selecting from this routine must not
  // start it again.
  bool MakingSignature = false;
};

// Phase: target procedures the master lacks are emptied when they use something, then dropped.
void DropOldProcedures(const TCompareContext& Ctx);
// The server cannot alter a procedure while views select from it (the views above keep its
// output fields): drops the target views that use the target procedure of Procedure's name;
// they come back in the later view phases.
void DropViewsOver(TDbObj& Procedure);
// Whether the target procedure of Procedure's name differs from the master's as the script
// stands (it will still be altered).
bool ProcedureStillChanges(const TDbObj& Procedure);
// Whether the master routine Routine has a target namesake whose parameters or result differ
// (the script alters them in the procedure phase).
bool RoutineSignatureChanges(const TDbObj& Routine);
// The object as a procedure (stored functions included); nil for anything else.
TPrcData* AsProcedure(TDbObj* o);
// The two routines' parameter lists differ.
bool ParamsDiffer(const TPrcData& A, const TPrcData& B);
// Before the target domain, table column, table or view Used is dropped: the target procedures
// and functions whose parameters take their type from it stop doing so. One the master has with parameters
// free of it gets the master's parameters with the empty body (its callers emptied first, the
// body restored by the procedure phases); any other is dropped and created again later.
void ReleaseParameterUse(TDbObj& Used);
// Phase: master procedures the target lacks are created with the empty body.
void CreateNewProcedures(const TCompareContext& Ctx);
// Phase (run twice): callers of procedures whose parameters change are emptied, procedures
// get their master bodies, and emptied bodies are restored.
void AlterProcedures(const TCompareContext& Ctx);
