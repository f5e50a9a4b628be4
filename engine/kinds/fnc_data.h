// The stored function kind: a function written in PSQL (or bound to an external engine) with
// named parameters, a result type and a body. Ordering follows the procedures': created empty
// first so that anything may call it, emptied when in the way, full body scripted last.
#pragma once

#include <memory>
#include <string>

#include "engine/kinds/prc_data.h"

// A stored function (Kind 105, like a procedure, so the body machinery treats both alike;
// filed in Functions). InputParams are its parameters; OutputParams stays empty.
class TFncData : public TPrcData {
 public:
  explicit TFncData(TObjs* AObjs);

  std::unique_ptr<TFldData> ReturnParam;  // the result type: a nameless field owned here
  bool Deterministic = false;             // DETERMINISTIC

  // Takes the result field (owner and relation name set) and returns it.
  TFldData* SetReturnParam(std::unique_ptr<TFldData> Param);

  // "(in,...)" CR LF when there are parameters, then " RETURNS <type>[ DETERMINISTIC]" CR LF.
  std::string GetParamsSQL() const override;
  const char* RoutineWord() const override { return "FUNCTION"; }
  // " BEGIN RETURN NULL; END".
  std::string GetEmptyBody() const override;
  const char* ClassName() const override { return "TFncData"; }
  bool IsStoredFunction() const override { return true; }
  const TFldData* GetReturnParam() const override { return ReturnParam.get(); }
};
