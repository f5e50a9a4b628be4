// The component owning one collection, and the base of the extractors that fill it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/destroy_notifier.h"
#include "engine/model/msg.h"
#include "engine/model/objs.h"
#include "engine/model/types.h"

class TCustomExtract;

class TCustomDBStructure {
 public:
  TCustomDBStructure() = default;
  virtual ~TCustomDBStructure();
  TCustomDBStructure(const TCustomDBStructure&) = delete;
  TCustomDBStructure& operator=(const TCustomDBStructure&) = delete;

  TObjs* Objs() const { return FObjs.get(); }
  // The extractor that last linked itself here; cleared when it is destroyed.
  TCustomExtract* Extractor = nullptr;

  // Empties the collection.
  virtual void Clear();
  void SetDatabaseType(TDatabaseType T);

  // Removal notices: extractors pointing here are told when the structure goes away.
  void LinkExtractor(TCustomExtract* E);
  void UnlinkExtractor(TCustomExtract* E);

 protected:
  std::unique_ptr<TObjs> FObjs;
  std::vector<TCustomExtract*> FLinked;
};

class TDBStructure : public TCustomDBStructure {
 public:
  TDBStructure();
  ~TDBStructure() override;
};

class TCustomExtract : public TDestroyNotifier {
 public:
  TCustomExtract();
  virtual ~TCustomExtract();
  TCustomExtract(const TCustomExtract&) = delete;
  TCustomExtract& operator=(const TCustomExtract&) = delete;

  TProgressUpdateEvent OnProgressUpdate;
  TLogNextLineEvent OnLogNextLine;
  TErrorMessageEvent OnErrorMessage;
  bool ShowFullLog = true;
  TDatabaseType DatabaseType = dbAbstract;
  TCmpObjSetType ExtractObjects = TCmpObjSetType::All();

  virtual void SetOnProgressUpdate(TProgressUpdateEvent Value);
  virtual void SetOnErrorMessage(TErrorMessageEvent Value);
  virtual void SetOnLogNextLine(TLogNextLineEvent Value);
  // Links the structure to fill (nil unlinks); the structure's Extractor becomes this one.
  virtual void SetDBStructure(TCustomDBStructure* Value);
  virtual TCmpObjSetType GetExtractObjects() const;
  virtual void DoProgressUpdate(int Value, int Max);
  virtual TMsgManager* GetMsgManager();
  // Fires OnErrorMessage or shows a message box; records the text as an error either way.
  virtual void DoErrorMessage(const std::string& Text);
  // The base empties the message list and yields False.
  virtual bool ExtractDatabase();

  void DoLogNextLine(const std::string& Text);
  TCustomDBStructure* DBStructure() const { return FDBStructure; }
  // Called by a structure that is going away.
  void StructureDestroyed(TCustomDBStructure* Structure);

 protected:
  TCustomDBStructure* FDBStructure = nullptr;
  TMsgManager FMsgManager;
};
