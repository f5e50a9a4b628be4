/*
 * Builds a stored function's parameter header and placeholder body for the procedure machinery it
 * inherits.
 */
#include "engine/kinds/fnc_data.h"

namespace {
const char* const kEmptyFunctionBody = " BEGIN RETURN NULL; END";
}  // namespace

TFncData::TFncData(TObjs* AObjs) : TPrcData(AObjs) {
  IsFunction = true;
}

// The result field is made nameless so that its GetCreateSQL renders the definition alone.
TFldData* TFncData::SetReturnParam(std::unique_ptr<TFldData> Param) {
  Param->OwnerObject = this;
  Param->RelationName = Name;
  Param->Name.clear();
  ReturnParam = std::move(Param);
  return ReturnParam.get();
}

std::string TFncData::GetParamsSQL() const {
  std::string s;
  if (!InputParams.Empty()) {
    s = "(";
    for (int i = 0; i < InputParams.Count(); ++i) {
      const TDbObj* p = InputParams.Objects(i);
      s += (i > 0 ? ",\r\n" : "") + (p != nullptr ? p->GetCreateSQL() : InputParams.Names(i));
    }
    s += ")\r\n";
  }
  s += " RETURNS " + (ReturnParam ? ReturnParam->GetCreateSQL() : std::string("INTEGER"));
  if (Deterministic) s += " DETERMINISTIC";
  return s + "\r\n";
}

std::string TFncData::GetEmptyBody() const {
  // An external function returns its BodySQL as it stands instead of the PSQL placeholder.
  if (IsExternal()) return BodySQL;
  return kEmptyFunctionBody;
}
