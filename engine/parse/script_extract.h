// Reads DDL script files into a structure instead of a live catalog, so that a script can be
// the master or the target of a comparison.
//
// ExtractDatabase empties the structure and reads every file of ScriptFiles in order with one
// parser (terminator, dialect and connection options carry over from file to file). File
// problems ("File not found: ", "Script not load: ", a read error) and the first syntax error go
// to OnErrorMessage; every syntax error is kept in the parser's Messages with file, line and
// column. All files are read even after a failure; only the closing pass (body dependencies and
// links) is skipped, and the result is False.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/db_structure.h"

class TCustomParser;

// Supplies a file's lines instead of reading the file; Loaded := true when it did.
using TLoadScriptEvent = std::function<void(void* Sender, const std::string& FileName,
                                            std::vector<std::string>& aScript, bool& Loaded)>;

// Supplies a file as one text whose lines are joined by CR LF (Lines: their number), parsed as
// it is, without a copy per line; Loaded := true when it did.
using TLoadScriptTextEvent = std::function<void(void* Sender, const std::string& FileName,
                                                std::string& Text, int& Lines, bool& Loaded)>;

// Text with every line end (CR LF, LF or CR) written as CR LF and a last line end dropped: the
// lines of the text joined as the parser joins them. A line end inside a quoted string is the
// string's own and stays as it is. Returns the number of lines.
int JoinScriptLines(const std::string& Text, std::string& Joined);

class TCustomScriptExtract : public TCustomExtract {
 public:
  TCustomScriptExtract();
  ~TCustomScriptExtract() override;

  std::vector<std::string> ScriptLines;  // lines of the file being read
  std::vector<std::string> ScriptFiles;  // file names in the order given
  std::unique_ptr<TCustomParser> ScriptParser;  // made by CreateParser when a structure is set
  TLoadScriptEvent OnLoadScript;
  TLoadScriptTextEvent OnLoadScriptText;  // asked before OnLoadScript when set
  std::string Name;  // component name used in messages

  virtual const char* ClassName() const { return "TCustomScriptExtract"; }

  // One name, or several each in double quotes separated by blanks; refills ScriptFiles.
  void SetScriptFileName(const std::string& Value);
  const std::string& ScriptFileName() const { return FScriptFileName; }

  // The base behaviour, then a new parser for the structure's collection.
  void SetDBStructure(TCustomDBStructure* Value) override;
  // The parser's messages; nil without a parser.
  TMsgManager* GetMsgManager() override;
  bool ExtractDatabase() override;

  // Base: a plain parser; TIBScriptExtract: the Firebird reader.
  virtual std::unique_ptr<TCustomParser> CreateParser(TObjs* Objs);
  // Base: nothing; TIBScriptExtract: the parser takes the structure's server options.
  virtual void PrepareParser() {}
  // After the last file when everything was read: links the structure. Base: LinkAll.
  virtual void FinishStructure();

 private:
  // Lines of a text file; CR LF, LF and CR end lines.
  bool LoadFile(const std::string& FileName, std::vector<std::string>& Lines);
  std::string FScriptFileName;
};

class TIBScriptExtract : public TCustomScriptExtract {
 public:
  TIBScriptExtract();
  int InitialDialect = 1;  // the dialect of a script until it says SET SQL DIALECT
  const char* ClassName() const override { return "TIBScriptExtract"; }
  std::unique_ptr<TCustomParser> CreateParser(TObjs* Objs) override;
  void PrepareParser() override;
  // Dependencies of every body read (as a catalog extraction records them), then LinkAll.
  void FinishStructure() override;
};

// A structure read from one script text file for a comparison. Encoding: the script's own SET
// NAMES, else DefaultCharSet, else UTF8. A UTF8 script must be valid UTF-8. DBCharSet, when not
// empty, is the database default character set assumed until the script declares one. The
// texts are converted to TextCharSet (the character set the other side's texts travel in),
// else to DefaultCharSet, else kept in the script's encoding; the structure's text character
// set says which. Dialect is the SQL dialect assumed until the script sets one.
// Returns false with Error set to one line (file, line and column for syntax errors).
bool ReadScriptStructure(const std::string& FileName, const std::string& DefaultCharSet,
                         const std::string& DBCharSet, TDBStructure& Structure,
                         std::string& Error, const TLogNextLineEvent& Log = nullptr,
                         const std::string& TextCharSet = "", int Dialect = 3);
// Removes the constraints and grants of system tables (RDB$, MON$, SEC$) that a catalog
// reading keeps: a script never declares them, so they must not count as differences.
void RemoveSystemObjects(TObjs& Objs);
// True when the name ends in ".sql" (any letter case).
bool IsScriptFileName(const std::string& Name);
