#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/access/client/fb_database.h"
#include "engine/access/client/fb_handle.h"
#include "engine/access/client/fb_transaction.h"

class FbQuery;

// One column of the current row. NULL reads as empty text and 0.
class FbField {
 public:
  const std::string& name() const { return name_; }
  bool isNull() const;
  // Text of the value: numbers in decimal (scaled ones with their decimals), dates as
  // yyyy-mm-dd, times as hh:mm:ss.ffff, booleans as "TRUE"/"FALSE"; a BLOB's bytes as they are.
  std::string asString() const;
  // Integer value; text is converted (FbError when it is no number), scaled numbers truncated.
  std::int64_t asInt64() const;
  int asInteger() const { return static_cast<int>(asInt64()); }
  double asDouble() const;
  // Column description: the server's SQL type (without the null flag), scale, sub-type
  // (character set for text, BLOB sub-type), length in bytes.
  int sqlType() const { return type_; }
  int scale() const { return scale_; }
  int subType() const { return subType_; }
  int length() const { return length_; }

 private:
  friend class FbQuery;
  FbQuery* query_ = nullptr;
  std::string name_;
  int type_ = 0;
  int scale_ = 0;
  int subType_ = 0;
  int length_ = 0;
  std::vector<char> data_;
  short ind_ = -1;
};

// One named parameter; a name used several times in a statement sets every place at once.
// Unset parameters are NULL.
class FbParam {
 public:
  const std::string& name() const { return name_; }
  void setString(std::string_view value);
  void setInteger(std::int64_t value);
  void setDouble(double value);
  void setNull();
  // The bytes become a BLOB when the place is a BLOB, text otherwise.
  void setBlob(std::string_view bytes);
  bool isNull() const { return kind_ == Kind::Null; }

 private:
  friend class FbQuery;
  enum class Kind { Null, Text, Integer, Double, Blob };
  std::string name_;
  Kind kind_ = Kind::Null;
  std::string text_;
  std::int64_t int_ = 0;
  double double_ = 0;
};

// Called with the text of every statement prepared, on the thread that prepares it (two threads
// may prepare at once); null for none. For counting what reaches the server.
using FbPrepareObserver = void (*)(const std::string& Text);
void fbSetPrepareObserver(FbPrepareObserver Observer);

// One statement on a database and transaction. Setting the text unprepares it. Statements
// run while the transaction is not active start it. Every failure throws FbError; a failed
// open or execute leaves no cursor open.
class FbQuery : private FbDatabaseClient {
 public:
  FbQuery(FbDatabase* database = nullptr, FbTransaction* transaction = nullptr);
  ~FbQuery();
  FbQuery(const FbQuery&) = delete;
  FbQuery& operator=(const FbQuery&) = delete;

  void setDatabase(FbDatabase* database);
  void setTransaction(FbTransaction* transaction);
  FbDatabase* database() const { return db_; }
  FbTransaction* transaction() const { return tr_; }

  void setSQL(std::string_view text);
  const std::string& sql() const { return sql_; }
  // When off, the text goes to the server unchanged (PSQL bodies with :var); only plain ?
  // placeholders remain. Default on.
  void setParamCheck(bool on);
  bool paramCheck() const { return paramCheck_; }

  // Prepares the text; does nothing when prepared already.
  void prepare();
  bool prepared() const { return stmt_ != 0; }
  // Runs the statement; a SELECT opens its cursor, EXECUTE PROCEDURE and RETURNING fill
  // the fields with their single row.
  void execute();
  // Runs the statement and positions on the first row (eof() when there is none).
  void open();
  void close();
  bool isOpen() const { return open_; }
  bool eof() const { return eof_; }
  void next();
  // Back to the first row (the statement runs again).
  void first();
  // Reads to the end and keeps the last row; eof() is then true.
  void last();
  // Rows changed by the last INSERT, UPDATE or DELETE (0 when unknown).
  long rowsAffected() const { return rowsAffected_; }

  int fieldCount() const { return static_cast<int>(fields_.size()); }
  FbField& field(int index);
  // By column name or alias, case-insensitive. Throws FbError when there is none.
  FbField& fieldByName(std::string_view name);
  FbField* findField(std::string_view name);

  // Distinct parameters in order of first use (plain ? each count once, with empty names).
  int paramCount();
  FbParam& param(int index);
  // Case-insensitive; prepares first. Throws FbError naming the parameter when missing.
  FbParam& paramByName(std::string_view name);
  FbParam* findParam(std::string_view name);

 private:
  friend class FbField;
  struct Sqlda;
  void databaseClosing() override;
  void databaseDestroyed() override;
  void unprepare();
  void fetchRow();
  void bindInputs(std::vector<std::string>& scratch);
  std::string readBlob(const void* blobId);
  FbField* lookupField(std::string_view name);
  void requireReady();

  FbDatabase* db_ = nullptr;
  FbTransaction* tr_ = nullptr;
  std::string sql_;
  bool paramCheck_ = true;
  FbRawHandle stmt_ = 0;
  int stmtType_ = 0;
  std::unique_ptr<Sqlda> in_;
  std::unique_ptr<Sqlda> out_;
  std::vector<std::string> placeNames_;  // name of each positional place
  std::vector<int> placeParam_;          // index into params_ of each place
  std::vector<std::unique_ptr<FbParam>> params_;
  std::vector<std::unique_ptr<FbField>> fields_;
  // Upper-cased column name to its first field: catalog readers look fields up by name for
  // every value of every row.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> fieldIndex_;
  // The last names asked, as given, with their field (or none): readers ask the same few names
  // for every row, mostly from the same literal, so the slot is chosen by the text's address
  // and the text itself is compared before it is trusted.
  struct RecentName {
    std::string name;
    FbField* field = nullptr;
    bool used = false;
  };
  RecentName recent_[32];
  bool open_ = false;
  bool singleton_ = false;  // one row from EXECUTE PROCEDURE or RETURNING
  bool eof_ = true;
  unsigned long cursorGeneration_ = 0;
  long rowsAffected_ = 0;
};
