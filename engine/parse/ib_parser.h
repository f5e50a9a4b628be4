// InterBase/Firebird token rules on top of the SQL tokenizer: the reserved words of the
// configured server version, double-quoted identifiers in dialect 3 and character-set
// introducers (_WIN1252 ...). The statement loop of script reading builds on this class.
#pragma once

#include <string>
#include <vector>

#include "engine/model/db_options.h"
#include "engine/parse/parser.h"

class TIbParser : public TCustomSQLParser {
 public:
  // ParserMode 1, keyword table loaded, dialect 1.
  explicit TIbParser(TObjs* AObjs);
  const char* ClassName() const override { return "TIbParser"; }

  TIBServerOptions ServerOptions;  // server version and SQL dialect of the text

  // Set by the statement parser while it reads a table column; shown in positions.
  bool InTableColumn = false;
  std::string PositionTable;
  std::string PositionField;

  // "_" + identifier gives code 44; in dialect 3 a non-empty "..." string is an identifier.
  void ReadToken() override;
  void InitResWords() override;
  // tkIdent also for keywords the configured server version does not reserve.
  std::uint8_t GetKeywordToken() override;
  // Adds " Table:" t " Field:" f " " while inside a table column.
  std::string GetPositionText() const override;
  // Text in double quotes when the dialect is 3 and it needs quoting.
  std::string QuoteIdent(const std::string& Text) const override;
  // Dialect 1 before parsing; afterwards the server options (version, dialect, character set)
  // go into the collection's.
  void Parse(const std::vector<std::string>& Lines, TObjs* AObjs) override;
};
