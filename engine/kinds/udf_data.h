// The external function kind. A changed function cannot be altered: it is dropped and declared
// again, after whatever uses it in the target was emptied or dropped.
#pragma once

#include <memory>
#include <string>

#include "engine/kinds/fld_data.h"
#include "engine/model/db_obj.h"
#include "engine/model/obj_list.h"

// An external function (Kind 109); the drop text is the base "DROP EXTERNAL FUNCTION <name>".
class TUdfData : public TDbObj {
 public:
  explicit TUdfData(TObjs* AObjs);
  ~TUdfData() override;

  TColumnList Arguments;                // TFldData in position order, no keys; owned
  std::unique_ptr<TFldData> ReturnDef;  // the result; owned, owner set to this function
  std::string EntryPoint;
  std::string ModuleName;
  bool FreeIt = false;  // the server frees the result (FREE_IT)

  // Appends an argument (owner and relation name set) and returns it.
  TFldData* AddArgument(std::unique_ptr<TFldData> Argument);

  // "DECLARE EXTERNAL FUNCTION <name>" CR LF [arguments CR LF] "RETURNS ..." [" FREE_IT"]
  // CR LF "ENTRY_POINT '<entry>' MODULE_NAME '<module>'".
  std::string GetCreateSQL() const override;
  // Base behaviour, then views over columns that use the function and computed columns using
  // it are dropped.
  void DropDependents() override;
  // Base behaviour, then what DropDependents dropped is created again from the master.
  void AfterDrop() override;

  const char* ClassName() const override { return "TUdfData"; }
  TColumnList* GetInputParams() override { return &Arguments; }
};

// Phase: master functions without counterpart are declared.
void DeclareFunctions(const TCompareContext& Ctx);
// Phase: changed functions are dropped and declared again, their target users first emptied
// or dropped.
void AlterFunctions(const TCompareContext& Ctx);
// Phase: existing target functions without counterpart are dropped.
void DropFunctions(const TCompareContext& Ctx);
