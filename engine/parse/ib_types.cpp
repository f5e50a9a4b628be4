// Data types, character sets and collations, column and domain attributes, default values.

#include "engine/parse/ib_parser.h"

#include <cstring>
#include <string_view>

#include "engine/base/text.h"
#include "engine/kinds/col_data.h"
#include "engine/kinds/ctr_data.h"
#include "engine/kinds/dmn_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/parse/ib_parser_detail.h"

using namespace ib_parse;

// Reads the Firebird type grammar into TFldData. ReadTypeDef takes the type word, optional array
// bounds and a character set, then hands over to ReadColumnAttributes, which loops over DEFAULT,
// NOT NULL, COLLATE, COMPUTED, GENERATED and constraint clauses until a token starts none of them.
// ReadDefaultValue and ReadParenthesizedTokens return slices of the source text, not parsed
// values. Once a definition has been read, FinishField either folds in the domain's type or
// normalizes the character set against the database's (from DBCharSet), and ImplyCollation fills
// in a default collation from a collation object found in Objs.
const std::string& TIbParser::DBCharSet() const {
  return ServerOptions.GetDBCharSet();
}

// Called with the type word still current. Without "(n)" both lengths stay 1, so a plain CHAR is
// one character. VARYING after CHAR or CHARACTER turns the field into a VARCHAR. ByteLength equals
// the character count here; FinishField later multiplies it by the bytes per character of the
// character set.
void TIbParser::ReadCharLength(TFldData* Field) {
  Field->ByteLength = 1;
  Field->CharLength = 1;
  NextToken();
  if (Is("VARYING")) {
    Field->TypeCode = FldType::VarChar;
    Field->RawType = 37;
    NextToken();
  }
  if (Token == tkLParen) {
    NextToken();
    Expect(tkInteger);
    Field->CharLength = Field->ByteLength = IntValue;
    NextToken();
    Expect(tkRParen);
    NextToken();
  }
}

void TIbParser::ReadTypeDef(TFldData* Field, TDmnData* Domain) {
  // Reset for each definition, so a caller can tell afterwards whether this definition named its
  // own character set, either by CHARACTER SET or by NCHAR/NATIONAL.
  FExplicitCharSet = false;
  TFldData& f = *Field;
  // Reads the optional (precision, scale) after NUMERIC or DECIMAL; ReadSize defaults to 9,0. Up
  // to 4 digits NUMERIC takes 2 bytes but DECIMAL takes 4, up to 9 digits takes 4 bytes, and more
  // takes 8.
  auto numeric = [&](std::uint8_t Code) {
    NextToken();
    int p = 9, s = 0;
    ReadSize(p, s);
    // Stored as the smallest integer that holds the precision, as the catalog shows it.
    int raw = p <= 4 ? (Code == FldType::Decimal ? 8 : 7) : p <= 9 ? 8 : 16;
    f.TypeCode = Code;
    f.Precision = p;
    f.Scale = s;
    // Dialects below 3 store an 8-byte exact number as a double. NUMERIC(18,2) becomes Numeric
    // with Precision 15, and NUMERIC(18) becomes DOUBLE PRECISION with Precision 18; both take 8
    // bytes.
    if (raw == 16 && ServerOptions.SQLDialect < 3) {
      f.RawType = 27;
      f.Precision = s > 0 ? 15 : p;
      f.TypeCode = s > 0 ? FldType::Numeric : FldType::DoublePrecision;
      f.BaseType = s > 0 ? FldType::Numeric : 0;
    } else {
      f.RawType = raw;
      f.BaseType = raw == 7 ? FldType::SmallInt : raw == 8 ? FldType::Integer : FldType::BigInt;
    }
    f.ByteLength = raw == 7 ? 2 : raw == 8 ? 4 : 8;
  };
  // Sets the code, raw type and byte size and steps past the type word; any word that follows,
  // such as PRECISION or a FLOAT length, is left to the caller.
  auto simple = [&](std::uint8_t Code, int Raw, int Bytes) {
    f.TypeCode = Code;
    f.RawType = Raw;
    f.ByteLength = Bytes;
    NextToken();
  };
  if (Is("SMALLINT")) {
    simple(FldType::SmallInt, 7, 2);
  } else if (Is("INTEGER") || Is("INT")) {
    simple(FldType::Integer, 8, 4);
  } else if (Is("BIGINT")) {
    simple(FldType::BigInt, 16, 8);
  } else if (Is("FLOAT") || Is("REAL")) {
    simple(FldType::Float, 10, 4);
    // A FLOAT precision in parentheses is read and discarded.
    if (Token == tkLParen) ReadParenthesizedTokens();
  } else if (Is("DOUBLE")) {
    simple(FldType::DoublePrecision, 27, 8);
    if (Is("PRECISION")) NextToken();
  } else if (Is("DATE")) {
    // In dialect 1 a DATE shares TIMESTAMP's raw type and its 8 bytes; in dialect 3 it takes 4
    // bytes.
    if (ServerOptions.SQLDialect < 3)
      simple(FldType::Date, 35, 8);
    else
      simple(FldType::Date, 12, 4);
  } else if (Is("TIME")) {
    simple(FldType::Time, 13, 4);
  } else if (Is("TIMESTAMP")) {
    // Below dialect 3 a TIMESTAMP is reported as Date, which matches the dialect-1 DATE above.
    simple(ServerOptions.SQLDialect < 3 ? FldType::Date : FldType::TimeStamp, 35, 8);
  } else if (Is("BOOLEAN")) {
    simple(FldType::Boolean, 23, 1);
  } else if (Is("NUMERIC") || Is("NUM")) {
    numeric(FldType::Numeric);
  } else if (Is("DECIMAL") || Is("DEC")) {
    numeric(FldType::Decimal);
  } else if (Is("CHAR") || Is("CHARACTER")) {
    f.TypeCode = FldType::Char;
    f.RawType = 14;
    ReadCharLength(Field);
  } else if (Is("VARCHAR")) {
    f.TypeCode = FldType::VarChar;
    f.RawType = 37;
    ReadCharLength(Field);
  } else if (Is("CSTRING")) {
    f.TypeCode = FldType::CString;
    f.RawType = 40;
    ReadCharLength(Field);
  } else if (Is("NCHAR") || Is("NATIONAL")) {
    // National characters are stored as ISO8859_1 text.
    if (Is("NATIONAL")) NextToken();
    f.TypeCode = FldType::Char;
    f.RawType = 14;
    // ReadCharLength steps over the current word, which is NCHAR or, once NATIONAL has been
    // skipped, CHAR or CHARACTER. NATIONAL CHARACTER VARYING therefore also ends as a VARCHAR.
    ReadCharLength(Field);
    f.CharSet = "ISO8859_1";
    FExplicitCharSet = true;
  } else if (Is("BLOB")) {
    f.TypeCode = FldType::Blob;
    f.RawType = 261;
    f.ByteLength = 8;
    f.SegmentLength = 80;
    NextToken();
    // SUB_TYPE, SEGMENT SIZE and the short form (segment[, subtype]) may come in any order and any
    // number of times; the first other token ends the loop. The segment length defaults to 80.
    for (;;) {
      if (Is("SUB_TYPE")) {
        NextToken();
        if (Is("TEXT")) {
          f.SubType = 1;
          NextToken();
        } else if (Is("BINARY")) {
          f.SubType = 0;
          NextToken();
        } else if (Is("BLR")) {
          f.SubType = 2;
          NextToken();
        } else if (Token == tkInteger || Token == tkMinus) {
          // A negative sub-type arrives as a minus token followed by an integer, and the sign is
          // applied here.
          const bool neg = Token == tkMinus;
          if (neg) NextToken();
          f.SubType = neg ? -IntValue : IntValue;
          NextToken();
        } else if (IsNameToken()) {
          f.SubType = 0;  // a blob filter's sub-type name: kept as binary
          NextToken();
        } else {
          Error("Unknown blob-subtype.");
          break;
        }
      } else if (Is("SEGMENT")) {
        NextToken();
        ExpectIs("SIZE");
        if (Token == tkInteger) f.SegmentLength = IntValue;
        Expect(tkInteger);
        NextToken();
      } else if (Token == tkLParen) {
        NextToken();
        if (Token == tkInteger) {
          f.SegmentLength = IntValue;
          NextToken();
        }
        // In the short form BLOB(80, 1) the segment length is 80 and the sub-type is 1, which is
        // later named TEXT.
        if (Token == tkComma) {
          NextToken();
          if (Token == tkInteger) f.SubType = IntValue;
          NextToken();
        }
        Expect(tkRParen);
        NextToken();
      } else {
        break;
      }
    }
    // Only sub-types 1 and 2 get a name, whether they were given as a word or as a number.
    if (f.SubType == 1) f.SubTypeName = "TEXT";
    if (f.SubType == 2) f.SubTypeName = "BLR";
  } else if (Is("COMPUTED") || Is("GENERATED")) {
    // No type: the attributes below read the expression.
  } else if (Is("TYPE")) {
    NextToken();
    ExpectIs("OF");
    if (Is("COLUMN")) {
      NextToken();
      const std::string t = TakeName();
      Expect(tkDot);
      NextToken();
      const std::string c = TakeName();
      // The column is searched among table fields first and then among view fields.
      auto* src = dynamic_cast<TFldData*>(Objs ? Objs->FindTableField(t, c) : nullptr);
      if (!src && Objs) src = dynamic_cast<TFldData*>(Objs->FindViewField(t, c));
      if (FInParams) {
        // A parameter keeps the reference: its type follows the column.
        f.TypeOf = true;
        f.TypeOfRelation = t;
        f.TypeOfColumn = c;
      } else if (src) {
        // The copied computed body is dropped, so the new field is not computed. When the source
        // column is not domain-typed and has no character set, the field gets the database's
        // character set.
        CopyType(f, *src);
        f.BodySQL.clear();
        if (!src->IsDomainTyped() && f.CharSet.empty()) f.CharSet = DBCharSet();
      } else {
        Error("Unknown column: " + t + "." + c);
      }
    } else {
      // TYPE OF <domain> names the domain and marks the reference; the field's type comes from the
      // domain when FinishField applies it.
      f.DomainName = TakeName();
      f.TypeCode = FldType::DomainTyped;
      f.TypeOf = true;
    }
  } else if (Token == tkIdent || (Token == tkString && QuoteChar == '"')) {
    // Any other plain or double-quoted name is taken as a domain. A word that GetKeywordToken does
    // not treat as reserved also arrives here as tkIdent.
    f.DomainName = Token == tkIdent ? Ident : StrValue;
    f.TypeCode = FldType::DomainTyped;
    NextToken();
  }
  // Array bounds follow the type: [n] or [lower:upper, ...].
  if (Token == tkLBracket) {
    // [10] gives bounds 1..10 and [0:9] gives 0..9; bounds may be negative. A missing integer is
    // reported and read as 0.
    NextToken();
    while (Token != tkEOF && Token != tkTerminator && Token != tkRBracket) {
      auto bound = [&]() {
        bool neg = false;
        if (Token == tkMinus) {
          neg = true;
          NextToken();
        }
        const int v = Token == tkInteger ? IntValue : 0;
        Expect(tkInteger);
        NextToken();
        return neg ? -v : v;
      };
      TDimension d;
      d.LowerBound = 1;
      d.UpperBound = bound();
      if (Token == tkColon) {
        NextToken();
        d.LowerBound = d.UpperBound;
        d.UpperBound = bound();
      }
      f.Dimensions.push_back(d);
      // The list ends at the first bound not followed by a comma, and the closing "]" is then
      // expected.
      if (Token == tkComma)
        NextToken();
      else
        break;
    }
    Expect(tkRBracket);
    NextToken();
  }
  // The name is upper-cased. ReadColumnAttributes also accepts CHARACTER SET later, among the
  // attributes.
  if (Is("CHARACTER")) {
    NextToken();
    ExpectIs("SET");
    f.CharSet = orbelo_text::UpperAscii(TakeName());
    FExplicitCharSet = true;
  }
  // Only the fact that a domain was passed matters here: it switches on the domain rules for
  // CHECK, CONSTRAINT and key clauses.
  ReadColumnAttributes(Field, Domain != nullptr);
}

void TIbParser::ReadColumnAttributes(TFldData* Field, bool IsDomain) {
  TFldData& f = *Field;
  for (;;) {
    // The loop repeats until a token starts no known attribute, so attributes may come in any
    // order. "=" is read as DEFAULT.
    if (Is("DEFAULT") || Token == tkEqual) {
      NextToken();
      f.DefaultSource = ReadDefaultValue(Field);
    } else if (Is("NOT")) {
      NextToken();
      ExpectIs("NULL");
      f.Nullable = false;
    } else if (Is("NULL")) {
      // An external function's argument that takes NULL; a column's NULL says nothing.
      if (f.OwnerObject != nullptr && f.OwnerObject->Kind == ObjKind::ExtFunction)
        f.NullAllowed = true;
      NextToken();
    } else if (Is("COLLATE")) {
      NextToken();
      // The collation name is stored upper-cased.
      f.Collation = orbelo_text::UpperAscii(TakeName());
    } else if (Is("CHARACTER")) {
      NextToken();
      ExpectIs("SET");
      f.CharSet = orbelo_text::UpperAscii(TakeName());
      FExplicitCharSet = true;
    } else if (Is("BY")) {
      NextToken();
      if (Is("DESCRIPTOR")) {
        f.ByDescriptor = true;
        NextToken();
      } else if (Is("VALUE")) {
        f.ByValue = true;
        NextToken();
      } else if (Is("REFERENCE")) {
        // BY REFERENCE is accepted but sets no flag.
        NextToken();
      } else {
        Error("Must be: BY DESCRIPTOR / BY VALUE");
      }
    } else if (Is("COMPUTED")) {
      // The body after COMPUTED [BY] is read by ReadBody and then trimmed.
      NextToken();
      if (Is("BY")) NextToken();
      f.BodySQL = orbelo_text::TrimBlanks(ReadBody(Field));
    } else if (Is("GENERATED")) {
      NextToken();
      // GENERATED ALWAYS AS IDENTITY is noted as not carried over, yet the column is still made
      // NOT NULL and its options in parentheses are skipped. GENERATED ALWAYS AS (expr) is stored
      // as a computed body.
      if (Is("ALWAYS")) {
        NextToken();
        ExpectIs("AS");
        if (Is("IDENTITY")) {
          NextToken();
          NoteUncarried("identity column " + f.RelationName + "." + f.Name);
          f.Nullable = false;
          if (Token == tkLParen) ReadParenthesizedTokens();
        } else {
          f.BodySQL = orbelo_text::TrimBlanks(ReadBody(Field));
        }
      } else {
        ExpectIs("BY");
        ExpectIs("DEFAULT");
        ExpectIs("AS");
        ExpectIs("IDENTITY");
        f.Identity = true;
        f.Nullable = false;  // identity columns are never null
        if (Token == tkLParen) {
          NextToken();
          ExpectIs("START");
          ExpectIs("WITH");
          // The start value is kept as text, including its sign, so (START WITH -5) stores "-5".
          // START WITH 0 is stored empty, the same as giving no start value.
          std::string start;
          if (Token == tkMinus) {
            start = "-";
            NextToken();
          }
          Expect(tkInteger);
          start += StrValue;
          NextToken();
          f.IdentityStart = start == "0" ? std::string() : start;
          Expect(tkRParen);
          NextToken();
        }
      }
    } else if (Is("CHECK")) {
      // A domain keeps the parenthesized check text. A column hands the clause to ReadConstraint
      // together with its owner, which is null when the owner is not a table.
      if (IsDomain) {
        NextToken();
        f.CheckSource = orbelo_text::TrimBlanks(ReadParenthesizedTokens());
      } else {
        ReadConstraint(nullptr, Field, f.RelationName, dynamic_cast<TTblData*>(f.OwnerObject),
                       false);
      }
    } else if (Is("CONSTRAINT")) {
      if (IsDomain) {
        NextToken();
        // On a domain the constraint name is read and dropped; the CHECK that follows is read on
        // the next turn of the loop.
        if (!Is("CHECK")) TakeName();
      } else {
        ReadNamedConstraint(Field, dynamic_cast<TTblData*>(f.OwnerObject), f.RelationName, false);
      }
    } else if (Is("PRIMARY") || Is("UNIQUE") || Is("REFERENCES") || Is("FOREIGN")) {
      if (IsDomain) {
        // Key and reference constraints cannot be put on a domain: an error is reported and the
        // word is skipped.
        Error("Unknown symbol");
        NextToken();
      } else {
        ReadConstraint(nullptr, Field, f.RelationName, dynamic_cast<TTblData*>(f.OwnerObject),
                       false);
      }
    } else {
      break;
    }
  }
}

std::string TIbParser::ReadDefaultValue(TDbObj* Obj) {
  (void)Obj;
  // Returns the trimmed source text of the default, not its value. For example, DEFAULT -1 gives
  // "-1", DEFAULT _UTF8 'x' gives "_UTF8 'x'", and DEFAULT (1+2) gives the parenthesized text.
  const std::int32_t start = TokenStart;
  if (Token == tkLParen) return orbelo_text::TrimBlanks(ReadParenthesizedTokens());
  if (Token == tkMinus || Token == tkPlus) {
    NextToken();
    if (Token != tkInteger && Token != tkFloat) Error("DEFAUT <value> error...");
  } else if (Token == tkCharSetIntroducer) {
    NextToken();
    Expect(tkString);
  } else if (Is("CURRENT_TIME") || Is("CURRENT_TIMESTAMP") || Is("LOCALTIME") ||
             Is("LOCALTIMESTAMP")) {
    NextToken();
    if (Token == tkLParen) ReadParenthesizedTokens();
    // These words return at once because any precision in parentheses after them has already been
    // consumed.
    return orbelo_text::TrimBlanks(SourceText(start, TokenStart));
  } else if (!(Token == tkString || Token == tkInteger || Token == tkFloat || IsNameToken())) {
    Error("DEFAUT <value> error...");
    return {};
  }
  // One value token (after a sign or an introducer): the text runs to its end.
  NextToken();
  return orbelo_text::TrimBlanks(SourceText(start, TokenStart));
}

std::unique_ptr<TFldData> TIbParser::ReadColumn(TTblData* Table) {
  auto f = std::make_unique<TFldData>(Objs);
  f->Name = TakeName();
  // Outside a table, a parameter gets an empty relation name; any other field gets the table name
  // last stored in PositionTable.
  f->RelationName = Table ? Table->Name : FInParams ? std::string() : PositionTable;
  f->OwnerObject = Table;
  // PositionColumn is set before the type is read, so errors while reading it report this field
  // through GetPositionText.
  PositionColumn = f->Name;
  ReadTypeDef(f.get(), nullptr);
  return f;
}

void TIbParser::ApplyDomainType(TFldData* Field) {
  // Nothing changes when the domain or its field definition is not found.
  auto* d = dynamic_cast<TDmnData*>(Objs ? Objs->FindDomain(Field->DomainName) : nullptr);
  if (!d || !d->FieldDef) return;
  const std::string domain = Field->DomainName;
  const std::uint8_t code = Field->TypeCode;
  CopyType(*Field, *d->FieldDef);
  // The field's own DomainName and TypeCode are restored over the copied ones, so it stays marked
  // as domain-typed; the copied computed body is dropped.
  Field->DomainName = domain;
  Field->TypeCode = code;
  Field->BodySQL.clear();
}

void TIbParser::NormalizeCharSet(TFldData* Field) {
  TFldData& f = *Field;
  const std::string& db = DBCharSet();
  // Values that only repeat the defaults are cleared. An empty set is first taken as the
  // database's, so a collation with the same name is dropped; a set equal to the database's, or
  // NONE when the database has none, is then cleared. With a UTF8 database, CHARACTER SET UTF8
  // COLLATE UTF8 leaves both empty.
  if (f.IsCharacterType()) {
    if (f.CharSet.empty()) f.CharSet = db;
    if (f.Collation == f.CharSet) f.Collation.clear();
    if (f.CharSet == db || (f.CharSet == "NONE" && db.empty())) f.CharSet.clear();
  } else {
    f.Collation.clear();
    // Of the non-character types, only a blob keeps a character set.
    if (f.TypeCode != FldType::Blob) f.CharSet.clear();
  }
  // A computed field keeps neither a character set nor a collation.
  if (!f.BodySQL.empty()) {
    f.CharSet.clear();
    f.Collation.clear();
  }
}

void TIbParser::FinishField(TFldData* Field) {
  TFldData& f = *Field;
  // Runs after the whole definition has been read. For example, VARCHAR(10) in a character set of
  // 4 bytes per character gets a ByteLength of 40.
  if (IsStringType(f.TypeCode) && !f.IsDomainTyped()) {
    const std::string& cs = f.CharSet.empty() ? DBCharSet() : f.CharSet;
    f.ByteLength = f.CharLength * BytesPerChar(cs);
  }
  if (f.IsDomainTyped()) {
    auto* d = dynamic_cast<TDmnData*>(Objs ? Objs->FindDomain(f.DomainName) : nullptr);
    const std::string ownCollation = f.Collation;
    // A domain-typed field takes the domain's type but keeps its own collation; that collation is
    // dropped when it only names the effective character set.
    ApplyDomainType(Field);
    f.Collation = ownCollation;
    if (!ownCollation.empty() && ownCollation == (f.CharSet.empty() ? DBCharSet() : f.CharSet))
      f.Collation.clear();
    // A default equal to the domain's is dropped, and the check is always dropped. The function
    // then returns without the character set normalization.
    if (d && d->FieldDef && !f.DefaultSource.empty() &&
        f.GetDefaultText() == d->FieldDef->GetDefaultText())
      f.DefaultSource.clear();
    f.CheckSource.clear();
    return;
  }
  NormalizeCharSet(Field);
}

void TIbParser::ImplyCollation(TFldData* Field) {
  TFldData& f = *Field;
  // Only the field's own character types that are not computed and have no collation are handled.
  if (!f.IsCharacterType() || !f.Collation.empty() || !f.BodySQL.empty() || f.IsDomainTyped())
    return;
  const std::string& cs = f.CharSet.empty() ? DBCharSet() : f.CharSet;
  // The character set's collation object is looked up by the name "CHARACTER SET <cs>". Its
  // default collation is used unless it has the same name as the set.
  auto* c = dynamic_cast<TCsData*>(FindOf(Objs, ObjKind::Collation, "CHARACTER SET " + cs));
  if (c != nullptr && c->DefaultCollation != cs) f.Collation = c->DefaultCollation;
}

void TIbParser::ReadNameList(TColumnList& List) {
  std::vector<std::string> names;
  ReadNameList(names);
  for (const auto& n : names) {
    // Each name becomes a new field with only its Name set.
    auto f = std::make_unique<TFldData>(Objs);
    f->Name = n;
    List.Add(n, std::move(f));
  }
}

void TIbParser::ReadNameList(std::vector<std::string>& List) {
  // Without an opening parenthesis only an error is reported.
  if (Token != tkLParen) {
    Expect(tkLParen);
    return;
  }
  NextToken();
  while (Token != tkEOF && Token != tkTerminator && Token != tkRParen) {
    const std::int32_t before = TokenStart;
    List.push_back(TakeName());
    if (Token == tkComma) NextToken();
    // A token that TakeName did not consume ends the loop instead of being read again forever.
    if (TokenStart == before) break;
  }
  Expect(tkRParen);
  if (Token == tkRParen) NextToken();
}
