/*
 * Keeps a two-way link between a structure and the extractors that fill it. SetDBStructure drops
 * the old link, registers with the new structure and makes itself that structure's Extractor. A
 * structure being destroyed tells each linked extractor to forget it, and a destroyed extractor
 * unlinks itself. Extractors pass progress, log and error events to their handlers, and also
 * record each error in their own message list.
 */
#include "engine/model/db_structure.h"

#include <algorithm>

TCustomDBStructure::~TCustomDBStructure() {
  // Walks a snapshot of the links. Each extractor only clears its pointer here, so its later
  // SetDBStructure(nullptr) calls nothing on this freed structure.
  const std::vector<TCustomExtract*> linked = FLinked;
  for (TCustomExtract* e : linked) e->StructureDestroyed(this);
  // The collection is freed only after every extractor has let go of this structure.
  FObjs.reset();
}

void TCustomDBStructure::Clear() {
  if (FObjs) FObjs->Clear();
}

void TCustomDBStructure::SetDatabaseType(TDatabaseType T) {
  if (FObjs) FObjs->SetDatabaseType(T);
}

void TCustomDBStructure::LinkExtractor(TCustomExtract* E) {
  // Duplicates are ignored, so the same extractor appears at most once.
  if (std::find(FLinked.begin(), FLinked.end(), E) == FLinked.end()) FLinked.push_back(E);
}

void TCustomDBStructure::UnlinkExtractor(TCustomExtract* E) {
  FLinked.erase(std::remove(FLinked.begin(), FLinked.end(), E), FLinked.end());
  // Extractor is cleared only when it is E. Other linked extractors stay listed, but none becomes
  // Extractor until it links again.
  if (Extractor == E) Extractor = nullptr;
}

TDBStructure::TDBStructure() {
  FObjs = std::make_unique<TObjs>();
  // Gives the collection a pointer back to its owning structure.
  FObjs->Structure = this;
}

TDBStructure::~TDBStructure() = default;

TCustomExtract::TCustomExtract() = default;

TCustomExtract::~TCustomExtract() {
  // Leaves the structure no pointer to this extractor once it is gone.
  SetDBStructure(nullptr);
}

void TCustomExtract::SetOnProgressUpdate(TProgressUpdateEvent Value) {
  OnProgressUpdate = std::move(Value);
}
void TCustomExtract::SetOnErrorMessage(TErrorMessageEvent Value) {
  OnErrorMessage = std::move(Value);
}
void TCustomExtract::SetOnLogNextLine(TLogNextLineEvent Value) {
  OnLogNextLine = std::move(Value);
}

void TCustomExtract::SetDBStructure(TCustomDBStructure* Value) {
  // Unlinks before relinking, so passing the current structure removes the entry and then adds it
  // back.
  if (FDBStructure != nullptr) FDBStructure->UnlinkExtractor(this);
  FDBStructure = Value;
  if (Value != nullptr) {
    Value->LinkExtractor(this);
    Value->Extractor = this;
  }
}

void TCustomExtract::StructureDestroyed(TCustomDBStructure* Structure) {
  if (FDBStructure == Structure) FDBStructure = nullptr;
}

TCmpObjSetType TCustomExtract::GetExtractObjects() const {
  return ExtractObjects;
}

void TCustomExtract::DoProgressUpdate(int Value, int Max) {
  if (OnProgressUpdate) OnProgressUpdate(this, Value, Max);
}

TMsgManager* TCustomExtract::GetMsgManager() {
  return &FMsgManager;
}

void TCustomExtract::DoErrorMessage(const std::string& Text) {
  ReportErrorMessage(OnErrorMessage, this, Text);
  // The error is recorded whether a handler took it or the message box showed it.
  FMsgManager.AddMessage(Text, kMsgError, nullptr);
}

bool TCustomExtract::ExtractDatabase() {
  // Drops the messages of any previous run before reporting that nothing was extracted.
  FMsgManager.Clear();
  return false;
}

void TCustomExtract::DoLogNextLine(const std::string& Text) {
  ReportLogLine(OnLogNextLine, this, Text);
}
