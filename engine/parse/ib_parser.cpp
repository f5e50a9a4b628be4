#include "engine/parse/ib_parser.h"

#include "engine/model/objs.h"

TIbParser::TIbParser(TObjs* AObjs) : TCustomSQLParser(AObjs) {
  ParserMode = 1;
  TIbParser::InitResWords();
  ServerOptions.SQLDialect = 1;
}

void TIbParser::InitResWords() {
  TCustomSQLParser::InitResWords();
  ResWords.AddAll(IbKeywords());
}

void TIbParser::ReadToken() {
  TokenStart = Position - 1;
  if (Ch == '_') {
    NextChar();
    std::string introducer(1, '_');
    if (!AtEnd() && IdentChars.test(static_cast<unsigned char>(Ch))) {
      ReadIdent();
      introducer += Ident;
    }
    Ident = std::move(introducer);
    Token = tkCharSetIntroducer;
    return;
  }
  TCustomSQLParser::ReadToken();
  if (Token == tkString && QuoteChar == '"' && ServerOptions.SQLDialect == 3 && !StrValue.empty()) {
    Token = tkIdent;
    Ident = StrValue;
  }
}

std::uint8_t TIbParser::GetKeywordToken() {
  std::uint8_t code = TCustomSQLParser::GetKeywordToken();
  if (code >= tkFirstKeyword && !IsReservedCode(code, ServerOptions.SQLServerVersion))
    return tkIdent;
  return code;
}

std::string TIbParser::GetPositionText() const {
  std::string t = TCustomSQLParser::GetPositionText();
  if (InTableColumn) t += " Table:" + PositionTable + " Field:" + PositionField + " ";
  return t;
}

std::string TIbParser::QuoteIdent(const std::string& Text) const {
  if (ServerOptions.SQLDialect == 3 && NeedsQuoting(Text, ServerOptions.SQLServerVersion))
    return "\"" + Text + "\"";
  return Text;
}

void TIbParser::Parse(const std::vector<std::string>& Lines, TObjs* AObjs) {
  ServerOptions.SQLDialect = 1;
  TCustomSQLParser::Parse(Lines, AObjs);
  if (Objs) {
    Objs->IBServerOptions.SQLServerVersion = ServerOptions.SQLServerVersion;
    Objs->IBServerOptions.SQLDialect = ServerOptions.SQLDialect;
    Objs->IBServerOptions.SetDBCharSet(ServerOptions.GetDBCharSet());
  }
}
