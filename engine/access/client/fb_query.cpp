/*
 * Runs DSQL statements through the client library's isc_ calls. prepare allocates and prepares a
 * statement handle and describes its output and input into Sqlda buffers. It then builds one
 * FbField per column, whose buffer the output descriptor points into, and one FbParam per distinct
 * parameter. execute copies the FbParam values into per-call scratch buffers, then either opens a
 * cursor, whose rows fetchRow writes straight into the field buffers, or runs once and records a
 * singleton row or affected-row counts. A cursor is tied to the transaction's generation, and
 * changing the database, text or checking mode unprepares.
 */
#include "engine/access/client/fb_query.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "engine/access/client/fb_sql_params.h"
#include "engine/access/client/fb_status.h"
#include "engine/access/client/fb_watchdog.h"

namespace {
// Upper case as fbSameName compares, without a locale call for the ASCII letters.
char upperKeyChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Only bytes from 0x80 up reach toupper, so plain ASCII names never depend on the locale.
  if (u < 0x80) return u >= 'a' && u <= 'z' ? static_cast<char>(u - 'a' + 'A') : c;
  return static_cast<char>(std::toupper(u));
}
}  // namespace

// Owns an XSQLDA inside a byte vector sized by XSQLDA_LENGTH. At least one slot is kept, so an
// empty description still has a valid header. The zero-filled vector starts with sqld 0. The
// server may set sqld above sqln, which prepare checks before describing again.
struct FbQuery::Sqlda {
  std::vector<char> mem;
  // What the server described, before any coercion for one execution.
  std::vector<short> type, subType, scale, len;

  explicit Sqlda(int n) : mem(XSQLDA_LENGTH(std::max(n, 1))) {
    da()->version = SQLDA_VERSION1;
    da()->sqln = static_cast<short>(std::max(n, 1));
  }
  XSQLDA* da() { return reinterpret_cast<XSQLDA*>(mem.data()); }
  int count() { return da()->sqld; }
  // Keeps the server's own type (null bit cleared), sub-type, scale and length, because bindInputs
  // overwrites these per execution and needs the originals for NULL and BLOB places.
  void remember() {
    int n = count();
    type.resize(n), subType.resize(n), scale.resize(n), len.resize(n);
    for (int i = 0; i < n; ++i) {
      const XSQLVAR& v = da()->sqlvar[i];
      type[i] = static_cast<short>(v.sqltype & ~1);
      subType[i] = v.sqlsubtype;
      scale[i] = v.sqlscale;
      len[i] = v.sqllen;
    }
  }
};

namespace {

// Largest chunk passed to one isc_put_segment when a parameter is written as a BLOB.
constexpr int kBlobSegment = 32768;

std::int64_t pow10(int n) {
  std::int64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

// A negative scale puts -scale digits after the point, padding with zeros: 5 at scale -2 becomes
// "005" and then "0.05", and -1234 at scale -2 becomes "-12.34". A positive scale appends zeros,
// except to 0.
std::string scaledText(std::int64_t value, int scale) {
  if (scale >= 0) {
    std::string s = std::to_string(value);
    if (value != 0) s.append(static_cast<size_t>(scale), '0');
    return s;
  }
  int digits = -scale;
  bool neg = value < 0;
  // Work on the magnitude as unsigned so INT64_MIN survives.
  unsigned long long mag =
      neg ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string s = std::to_string(mag);
  if (static_cast<int>(s.size()) <= digits)
    s.insert(0, static_cast<size_t>(digits - s.size() + 1), '0');
  s.insert(s.size() - static_cast<size_t>(digits), ".");
  return neg ? "-" + s : s;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// Only these statement types open a cursor in execute; all others run once.
bool isSelect(int type) {
  return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

}  // namespace

// ---- FbField

bool FbField::isNull() const {
  // A negative indicator written by the server, or a column typed SQL_NULL, both read as NULL.
  return ind_ < 0 || type_ == SQL_NULL;
}

// Decodes the bytes the fetch wrote into data_ by the described type. The scale, not the type,
// decides whether an integer gets a decimal point.
std::string FbField::asString() const {
  if (isNull()) return {};
  const char* d = data_.data();
  switch (type_) {
    case SQL_TEXT:
      return std::string(d, static_cast<size_t>(length_));
    case SQL_VARYING: {
      short n;
      std::memcpy(&n, d, sizeof n);
      // The first two bytes hold the actual length, clamped to 0..length_ so the copy never goes
      // past the described size.
      return std::string(d + 2, static_cast<size_t>(std::clamp<int>(n, 0, length_)));
    }
    case SQL_SHORT: {
      short v;
      std::memcpy(&v, d, sizeof v);
      return scaledText(v, scale_);
    }
    case SQL_LONG: {
      ISC_LONG v;
      std::memcpy(&v, d, sizeof v);
      return scaledText(v, scale_);
    }
    case SQL_INT64: {
      ISC_INT64 v;
      std::memcpy(&v, d, sizeof v);
      return scaledText(v, scale_);
    }
    case SQL_FLOAT:
    case SQL_D_FLOAT:
    case SQL_DOUBLE: {
      double v;
      if (type_ == SQL_FLOAT) {
        float f;
        std::memcpy(&f, d, sizeof f);
        v = f;
      } else {
        std::memcpy(&v, d, sizeof v);
      }
      char buf[64];
      // Without a precision, to_chars writes the shortest text that reads back as the same double.
      auto r = std::to_chars(buf, buf + sizeof buf, v);
      return std::string(buf, r.ptr);
    }
    case SQL_TYPE_DATE: {
      ISC_DATE v;
      std::memcpy(&v, d, sizeof v);
      tm t{};
      isc_decode_sql_date(&v, &t);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
      return buf;
    }
    case SQL_TYPE_TIME: {
      ISC_TIME v;
      std::memcpy(&v, d, sizeof v);
      char buf[32];
      // ISC_TIME counts ten-thousandths of a second since midnight: 452965000 gives 12, 754 % 60 =
      // 34, 45296 % 60 = 56 and 5000, that is "12:34:56.5000".
      std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%04u", v / 36000000u, v / 600000u % 60,
                    v / 10000u % 60, v % 10000u);
      return buf;
    }
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP v;
      std::memcpy(&v, d, sizeof v);
      tm t{};
      isc_decode_sql_date(&v.timestamp_date, &t);
      // The time half is split with the same arithmetic as SQL_TYPE_TIME.
      unsigned tt = v.timestamp_time;
      char buf[48];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02u:%02u:%02u.%04u", t.tm_year + 1900,
                    t.tm_mon + 1, t.tm_mday, tt / 36000000u, tt / 600000u % 60, tt / 10000u % 60,
                    tt % 10000u);
      return buf;
    }
    case SQL_BOOLEAN:
      return d[0] ? "TRUE" : "FALSE";
    case SQL_BLOB:
      // The field holds only the BLOB id. The content is read from the server on every call, so it
      // needs the query's transaction to be active.
      return query_->readBlob(d);
    default:
      return {};
  }
}

std::int64_t FbField::asInt64() const {
  if (isNull()) return 0;
  const char* d = data_.data();
  std::int64_t v = 0;
  switch (type_) {
    case SQL_SHORT: {
      short s;
      std::memcpy(&s, d, sizeof s);
      v = s;
      break;
    }
    case SQL_LONG: {
      ISC_LONG l;
      std::memcpy(&l, d, sizeof l);
      v = l;
      break;
    }
    case SQL_INT64:
      std::memcpy(&v, d, sizeof v);
      break;
    case SQL_BOOLEAN:
      return d[0] ? 1 : 0;
    case SQL_FLOAT:
    case SQL_D_FLOAT:
    case SQL_DOUBLE:
      return static_cast<std::int64_t>(asDouble());
    default: {
      // Every other type goes through asString, and the whole trimmed text must parse as a base-10
      // integer: "1.5" or "12abc" throws.
      std::string s = trimmed(asString());
      if (s.empty()) return 0;
      std::int64_t r = 0;
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), r);
      if (ec != std::errc() || p != s.data() + s.size())
        throw FbError("Field " + name_ + ": '" + s + "' is not an integer");
      return r;
    }
  }
  // Integers are read raw and then scaled, and division truncates toward zero: 12345 at scale -2
  // gives 123, and -12345 gives -123.
  if (scale_ < 0) return v / pow10(-scale_);
  if (scale_ > 0) return v * pow10(scale_);
  return v;
}

double FbField::asDouble() const {
  if (isNull()) return 0;
  const char* d = data_.data();
  switch (type_) {
    case SQL_FLOAT: {
      float f;
      std::memcpy(&f, d, sizeof f);
      return f;
    }
    case SQL_D_FLOAT:
    case SQL_DOUBLE: {
      double v;
      std::memcpy(&v, d, sizeof v);
      return v;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
      std::int64_t raw = 0;
      if (type_ == SQL_SHORT) {
        short s;
        std::memcpy(&s, d, sizeof s);
        raw = s;
      } else if (type_ == SQL_LONG) {
        ISC_LONG l;
        std::memcpy(&l, d, sizeof l);
        raw = l;
      } else {
        std::memcpy(&raw, d, sizeof raw);
      }
      // Raw 12345 at scale -2 gives the double nearest 123.45.
      return static_cast<double>(raw) * std::pow(10.0, scale_);
    }
    default: {
      std::string s = trimmed(asString());
      if (s.empty()) return 0;
      double r = 0;
      // The whole trimmed text must parse: from_chars takes no leading '+' and no trailing
      // characters.
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), r);
      if (ec != std::errc() || p != s.data() + s.size())
        throw FbError("Field " + name_ + ": '" + s + "' is not a number");
      return r;
    }
  }
}

// ---- FbParam

void FbParam::setString(std::string_view value) {
  // The setters only record a kind and a value. Nothing is checked against the statement until
  // bindInputs converts it for each place.
  kind_ = Kind::Text;
  text_ = value;
}
void FbParam::setInteger(std::int64_t value) {
  kind_ = Kind::Integer;
  int_ = value;
}
void FbParam::setDouble(double value) {
  kind_ = Kind::Double;
  double_ = value;
}
void FbParam::setNull() {
  kind_ = Kind::Null;
  text_.clear();
}
void FbParam::setBlob(std::string_view bytes) {
  // Stored like text under its own kind. bindInputs writes a BLOB only where the place was
  // described as one.
  kind_ = Kind::Blob;
  text_ = bytes;
}

// ---- FbQuery

FbQuery::FbQuery(FbDatabase* database, FbTransaction* transaction) {
  // Goes through the setters, so registering with the database's clients and the transaction's
  // list works as it does for later changes.
  setDatabase(database);
  setTransaction(transaction);
}

FbQuery::~FbQuery() {
  // The statement is freed while db_ is still set. Then the query leaves the database's client
  // list, and last the transaction's list.
  unprepare();
  if (db_) db_->removeClient(this);
  setTransaction(nullptr);
}

void FbQuery::setDatabase(FbDatabase* database) {
  // The statement handle belongs to the old attachment, so it is dropped before switching. Setting
  // the same database keeps the preparation.
  if (database == db_) return;
  unprepare();
  if (db_) db_->removeClient(this);
  db_ = database;
  if (db_) db_->addClient(this);
}

void FbQuery::setTransaction(FbTransaction* transaction) {
  // Only the cursor closes; the prepared statement stays. The query is listed in at most one
  // transaction's queries_ at a time.
  if (transaction == tr_) return;
  close();
  if (tr_) std::erase(tr_->queries_, this);
  tr_ = transaction;
  if (tr_) tr_->queries_.push_back(this);
}

void FbQuery::setSQL(std::string_view text) {
  unprepare();
  sql_ = text;
}

void FbQuery::setParamCheck(bool on) {
  // The mode changes the text sent to the server, so a new mode drops the preparation.
  if (on == paramCheck_) return;
  unprepare();
  paramCheck_ = on;
}

void FbQuery::requireReady() {
  // These errors come from the layer, so they carry codes 0; ensureActive runs only after every
  // check passes.
  if (!db_) throw FbError("Statement has no database");
  if (!db_->connected()) throw FbError("Database not connected");
  if (!tr_) throw FbError("Statement has no transaction");
  tr_->ensureActive();
}

namespace {
// Atomic, so one thread may install an observer while others prepare.
std::atomic<FbPrepareObserver> gPrepareObserver{nullptr};
}  // namespace

void fbSetPrepareObserver(FbPrepareObserver Observer) {
  gPrepareObserver.store(Observer);
}

void FbQuery::prepare() {
  // Returns at once when already prepared, so callers may call prepare before every use.
  if (prepared()) return;
  if (trimmed(sql_).empty()) throw FbError("Statement text is empty");
  requireReady();
  // The observer sees the text as set, before named parameters are rewritten.
  if (FbPrepareObserver observe = gPrepareObserver.load()) observe(sql_);
  FbAnswerGuard guard(db_);

  std::string text = sql_;
  std::vector<std::string> names;
  // With checking on, the text is rewritten and names is taken as one entry per place, in order.
  // With it off, names stays empty and the text goes unchanged.
  if (paramCheck_) {
    auto parsed = fbParseNamedParams(sql_);
    text = std::move(parsed.text);
    names = std::move(parsed.names);
  }

  FbStatus st;
  FbRawHandle h = 0;
  isc_dsql_allocate_statement(&st, db_->rawHandle(), &h);
  guard.check(st);
  // After allocation, a failure drops the handle using a throwaway status, so st, the first error,
  // is the one guard.check reports.
  auto fail = [&] {
    FbStatus ignore;
    isc_dsql_free_statement(&ignore, &h, DSQL_drop);
    guard.check(st);
  };
  const unsigned short dialect = static_cast<unsigned short>(db_->sqlDialect());
  // Room for the columns of a catalog query, so most need no second describe.
  auto out = std::make_unique<Sqlda>(64);
  isc_dsql_prepare(&st, tr_->rawHandle(), &h, 0, text.c_str(), dialect, out->da());
  if (st.failed()) fail();
  // The server has more columns than the descriptor holds, so a descriptor of exactly that size is
  // described again. For example, 80 columns give sqln 64 and sqld 80 on the first pass, then a
  // full second pass.
  if (out->da()->sqld > out->da()->sqln) {
    out = std::make_unique<Sqlda>(out->da()->sqld);
    isc_dsql_describe(&st, &h, dialect, out->da());
    if (st.failed()) fail();
  }
  auto in = std::make_unique<Sqlda>(16);
  // A text whose every place was counted and which has none needs no description of them.
  if (!paramCheck_ || !names.empty()) {
    isc_dsql_describe_bind(&st, &h, dialect, in->da());
    if (st.failed()) fail();
  }
  // When describe_bind was skipped, sqld is still 0 from the zero-filled buffer, so the statement
  // gets no places.
  if (in->da()->sqld > in->da()->sqln) {
    in = std::make_unique<Sqlda>(in->da()->sqld);
    isc_dsql_describe_bind(&st, &h, dialect, in->da());
    if (st.failed()) fail();
  }
  const char typeItem[] = {isc_info_sql_stmt_type};
  char info[16] = {};
  isc_dsql_sql_info(&st, &h, sizeof typeItem, typeItem, sizeof info, info);
  if (st.failed()) fail();
  int stmtType = 0;
  // The reply is the item byte, a two-byte little-endian length read by isc_vax_integer, then the
  // value. A reply of another shape leaves stmtType 0, which isSelect treats as no cursor.
  if (info[0] == isc_info_sql_stmt_type) {
    short len = static_cast<short>(isc_vax_integer(info + 1, 2));
    stmtType = static_cast<int>(isc_vax_integer(info + 3, len));
  }

  // The handle is stored only after every call above succeeded, so prepared() stays false when one
  // of them threw.
  stmt_ = h;
  stmtType_ = stmtType;
  in->remember();
  out->remember();

  // A named place reuses the earlier parameter of the same name, ignoring case; an unnamed place
  // always gets its own. Names {"X","x",""} give two parameters and placeParam_ {0,0,1}.
  params_.clear();
  placeNames_.assign(static_cast<size_t>(in->count()), std::string());
  placeParam_.assign(static_cast<size_t>(in->count()), -1);
  for (int i = 0; i < in->count(); ++i) {
    std::string name =
        i < static_cast<int>(names.size()) ? names[static_cast<size_t>(i)] : std::string();
    int index = -1;
    if (!name.empty())
      for (size_t k = 0; k < params_.size(); ++k)
        if (fbSameName(params_[k]->name_, name)) index = static_cast<int>(k);
    if (index < 0) {
      params_.push_back(std::make_unique<FbParam>());
      params_.back()->name_ = name;
      index = static_cast<int>(params_.size() - 1);
    }
    placeNames_[static_cast<size_t>(i)] = name;
    placeParam_[static_cast<size_t>(i)] = index;
  }

  // fieldIndex_ and the recent_ cache point at fields about to be replaced, so both are reset.
  fields_.clear();
  fieldIndex_.clear();
  for (RecentName& r : recent_) r.used = false;
  for (int i = 0; i < out->count(); ++i) {
    XSQLVAR& v = out->da()->sqlvar[i];
    auto f = std::make_unique<FbField>();
    f->query_ = this;
    // The alias wins over the column name when the server gave one.
    f->name_ = v.aliasname_length > 0
                   ? std::string(v.aliasname, static_cast<size_t>(v.aliasname_length))
                   : std::string(v.sqlname, static_cast<size_t>(v.sqlname_length));
    f->type_ = v.sqltype & ~1;
    f->scale_ = v.sqlscale;
    f->subType_ = v.sqlsubtype;
    f->length_ = v.sqllen;
    // Room for the value, plus the two-byte length prefix for VARYING, plus one spare byte.
    // VARCHAR(10) with a sqllen of 10 gets 13 bytes.
    f->data_.assign(static_cast<size_t>(v.sqllen) + (f->type_ == SQL_VARYING ? 2 : 0) + 1, 0);
    f->ind_ = -1;
    // The low type bit asks the server for a null indicator, which goes into ind_. Fetches write
    // straight into data_, so these buffers must not be resized while prepared.
    v.sqltype = static_cast<short>(v.sqltype | 1);
    v.sqldata = f->data_.data();
    v.sqlind = &f->ind_;
    std::string key = f->name_;
    for (char& c : key) c = upperKeyChar(c);
    // emplace keeps the first field of a repeated name; later ones are reachable only by index.
    fieldIndex_.emplace(std::move(key), fields_.size());
    fields_.push_back(std::move(f));
  }
  in_ = std::move(in);
  out_ = std::move(out);
}

// Rewrites each input variable for this call from its parameter. The value goes into scratch[i],
// which sqldata then points into, so scratch must outlive the execute call.
void FbQuery::bindInputs(std::vector<std::string>& scratch) {
  FbAnswerGuard guard(db_);
  XSQLDA* da = in_->da();
  scratch.assign(static_cast<size_t>(da->sqld), std::string());
  for (int i = 0; i < da->sqld; ++i) {
    XSQLVAR& v = da->sqlvar[i];
    const FbParam& p = *params_[static_cast<size_t>(placeParam_[static_cast<size_t>(i)])];
    std::string& buf = scratch[static_cast<size_t>(i)];
    // Every place's sqlind points at one of these two shared indicators: -1 for NULL and 0 for a
    // value.
    static short nullInd = -1;
    static short valueInd = 0;
    const short origType = in_->type[static_cast<size_t>(i)];
    const short origSub = in_->subType[static_cast<size_t>(i)];
    // Values are sent as plain INT64, DOUBLE, text or a BLOB id, so the scale is reset and the
    // server converts to the column.
    v.sqlscale = 0;
    v.sqlind = &valueInd;
    auto asText = [&](std::string_view bytes) {
      // For a BLOB place the bytes become a new BLOB, written in segments of at most kBlobSegment,
      // and the place is sent its id. A failed segment cancels the BLOB before the status is
      // reported.
      if (origType == SQL_BLOB) {
        ISC_QUAD id{};
        FbRawHandle blob = 0;
        FbStatus st;
        isc_create_blob2(&st, db_->rawHandle(), tr_->rawHandle(), &blob, &id, 0, nullptr);
        guard.check(st);
        for (size_t off = 0; off < bytes.size(); off += kBlobSegment) {
          size_t n = std::min<size_t>(kBlobSegment, bytes.size() - off);
          isc_put_segment(&st, &blob, static_cast<unsigned short>(n), bytes.data() + off);
          if (st.failed()) {
            FbStatus ignore;
            isc_cancel_blob(&ignore, &blob);
            guard.check(st);
          }
        }
        isc_close_blob(&st, &blob);
        guard.check(st);
        buf.assign(reinterpret_cast<const char*>(&id), sizeof id);
        v.sqltype = SQL_BLOB | 1;
        v.sqlsubtype = origSub;
        v.sqllen = sizeof(ISC_QUAD);
      } else {
        // sqllen is a short, so over-long text is refused here with the place's name before any
        // library call.
        if (bytes.size() > 32765)
          throw FbError("Parameter " + placeNames_[static_cast<size_t>(i)] + ": text too long (" +
                        std::to_string(bytes.size()) + " bytes)");
        buf.assign(bytes);
        v.sqltype = SQL_TEXT | 1;
        // The character-set sub-type is kept only for text places, so the server reads the bytes
        // in the column's set.
        v.sqlsubtype = (origType == SQL_TEXT || origType == SQL_VARYING) ? origSub : 0;
        v.sqllen = static_cast<short>(bytes.size());
      }
    };
    switch (p.kind_) {
      case FbParam::Kind::Null:
        // A NULL place keeps the server's description and gets a zeroed buffer of its length plus
        // two, so sqldata still points at memory of the described size.
        buf.assign(static_cast<size_t>(in_->len[static_cast<size_t>(i)]) + 2, '\0');
        v.sqltype = static_cast<short>(origType | 1);
        v.sqlsubtype = origSub;
        v.sqlscale = in_->scale[static_cast<size_t>(i)];
        v.sqllen = in_->len[static_cast<size_t>(i)];
        v.sqlind = &nullInd;
        break;
      case FbParam::Kind::Text:
      case FbParam::Kind::Blob:
        asText(p.text_);
        break;
      case FbParam::Kind::Integer:
        // An integer aimed at a BLOB is stored as its decimal text; otherwise its eight bytes go
        // as INT64.
        if (origType == SQL_BLOB) {
          asText(std::to_string(p.int_));
        } else {
          buf.assign(reinterpret_cast<const char*>(&p.int_), sizeof p.int_);
          v.sqltype = SQL_INT64 | 1;
          v.sqlsubtype = 0;
          v.sqllen = sizeof(ISC_INT64);
        }
        break;
      case FbParam::Kind::Double:
        if (origType == SQL_BLOB) {
          char tmp[64];
          auto r = std::to_chars(tmp, tmp + sizeof tmp, p.double_);
          asText(std::string_view(tmp, static_cast<size_t>(r.ptr - tmp)));
        } else {
          buf.assign(reinterpret_cast<const char*>(&p.double_), sizeof p.double_);
          v.sqltype = SQL_DOUBLE | 1;
          v.sqlsubtype = 0;
          v.sqllen = sizeof(double);
        }
        break;
    }
    // Set after every branch. buf stays untouched until the next bindInputs, so the pointer holds
    // through execute.
    v.sqldata = buf.data();
  }
}

void FbQuery::execute() {
  prepare();
  requireReady();
  // Any earlier cursor must end before the same handle runs again.
  close();
  FbAnswerGuard guard(db_);
  rowsAffected_ = 0;
  std::vector<std::string> scratch;
  bindInputs(scratch);
  FbStatus st;
  const unsigned short dialect = static_cast<unsigned short>(db_->sqlDialect());
  // A statement without places is passed a null descriptor.
  XSQLDA* in = in_->da()->sqld > 0 ? in_->da() : nullptr;
  // The cursor is tied to the transaction's current generation, and the first row is fetched at
  // once, so eof() is already known.
  if (isSelect(stmtType_)) {
    isc_dsql_execute(&st, tr_->rawHandle(), &stmt_, dialect, in);
    guard.check(st);
    open_ = true;
    singleton_ = false;
    cursorGeneration_ = tr_->generation();
    fetchRow();
    return;
  }
  // Output without a cursor, as from EXECUTE PROCEDURE or RETURNING, arrives as one row through
  // execute2. Indicators are reset to NULL before the call.
  if (out_->da()->sqld > 0) {
    for (auto& f : fields_) f->ind_ = -1;
    isc_dsql_execute2(&st, tr_->rawHandle(), &stmt_, dialect, in, out_->da());
    guard.check(st);
    open_ = true;
    singleton_ = true;
    eof_ = false;
  } else {
    isc_dsql_execute(&st, tr_->rawHandle(), &stmt_, dialect, in);
    guard.check(st);
    eof_ = true;
  }
  // Sums the update, delete and insert counts. The reply is the records item and its two-byte
  // length, then sub-items each made of a code, a two-byte length and a value. A failed info call
  // is not thrown and leaves 0.
  const char items[] = {isc_info_sql_records};
  char buf[64] = {};
  FbStatus ist;
  FbAnswerGuard infoGuard(db_);
  isc_dsql_sql_info(&ist, &stmt_, sizeof items, items, sizeof buf, buf);
  if (!ist.failed() && buf[0] == isc_info_sql_records) {
    const char* p = buf + 3;
    const char* end = buf + sizeof buf;
    while (p < end && *p != isc_info_end) {
      char item = *p++;
      if (end - p < 2) break;
      short len = static_cast<short>(isc_vax_integer(p, 2));
      p += 2;
      // Stops on a length that would run past the buffer, so a short reply never reads out of
      // bounds.
      if (len < 0 || len > end - p) break;
      if (item == isc_info_req_update_count || item == isc_info_req_delete_count ||
          item == isc_info_req_insert_count)
        rowsAffected_ += isc_vax_integer(p, len);
      p += len;
    }
  }
}

void FbQuery::open() {
  execute();
}

void FbQuery::fetchRow() {
  // A cursor whose transaction ended or moved to a new generation is not fetched from; it simply
  // reads as finished.
  if (!open_ || singleton_ || !tr_ || !tr_->active() || tr_->generation() != cursorGeneration_) {
    eof_ = true;
    return;
  }
  FbAnswerGuard guard(db_);
  FbStatus st;
  ISC_STATUS r =
      isc_dsql_fetch(&st, &stmt_, static_cast<unsigned short>(db_->sqlDialect()), out_->da());
  // 100 is the fetch call's end-of-data return. The cursor stays open until close().
  if (r == 100) {
    eof_ = true;
    return;
  }
  // A fetch error closes the cursor before the status is reported, so no cursor is left open.
  if (st.failed()) {
    eof_ = true;
    close();
    guard.check(st);
  }
  eof_ = false;
}

void FbQuery::next() {
  if (!open_ || eof_) return;
  // A singleton has only the row that execute filled, so the first next ends it.
  if (singleton_) {
    eof_ = true;
    return;
  }
  fetchRow();
}

void FbQuery::close() {
  // The server cursor is closed only while it can still exist: open, not a singleton, connected,
  // and in the same transaction generation. Otherwise only the flags reset. DSQL_close keeps the
  // statement prepared.
  if (open_ && !singleton_ && stmt_ && db_ && db_->connected() && tr_ && tr_->active() &&
      tr_->generation() == cursorGeneration_) {
    FbStatus ignore;
    FbAnswerGuard guard(db_);
    isc_dsql_free_statement(&ignore, &stmt_, DSQL_close);
  }
  open_ = false;
  singleton_ = false;
  eof_ = true;
}

void FbQuery::first() {
  // The server cursor only moves forward, so going back runs the statement again.
  close();
  open();
}

void FbQuery::last() {
  if (!open_) open();
  if (eof_) return;
  // Each row is saved before advancing, so the last row saved before eof is copied back into the
  // field buffers, whose sizes it matches.
  std::vector<std::pair<std::vector<char>, short>> row;
  while (!eof_) {
    row.clear();
    for (auto& f : fields_) row.emplace_back(f->data_, f->ind_);
    next();
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    std::copy(row[i].first.begin(), row[i].first.end(), fields_[i]->data_.begin());
    fields_[i]->ind_ = row[i].second;
  }
}

FbField& FbQuery::field(int index) {
  if (index < 0 || index >= fieldCount())
    throw FbError("Field index out of range: " + std::to_string(index));
  return *fields_[static_cast<size_t>(index)];
}

FbField* FbQuery::findField(std::string_view name) {
  // The slot comes from the address of the name's characters: address 0x1040 gives 520 % 32 = 8.
  // The stored text is compared before the cached field is used, and misses are cached as null
  // too.
  RecentName& slot =
      recent_[(reinterpret_cast<std::uintptr_t>(name.data()) >> 3) % std::size(recent_)];
  if (slot.used && slot.name == name) return slot.field;
  FbField* found = lookupField(name);
  slot.name.assign(name);
  slot.field = found;
  slot.used = true;
  return found;
}

FbField* FbQuery::lookupField(std::string_view name) {
  char key[128];
  // Names of up to 128 bytes are upper-cased on the stack and found through the transparent hash
  // without allocating; longer names fall back to a linear scan.
  if (name.size() <= sizeof key) {
    for (size_t i = 0; i < name.size(); ++i) key[i] = upperKeyChar(name[i]);
    auto it = fieldIndex_.find(std::string_view(key, name.size()));
    return it == fieldIndex_.end() ? nullptr : fields_[it->second].get();
  }
  for (auto& f : fields_)
    if (fbSameName(f->name_, name)) return f.get();
  return nullptr;
}

FbField& FbQuery::fieldByName(std::string_view name) {
  if (auto* f = findField(name)) return *f;
  throw FbError("Field not found: " + std::string(name));
}

int FbQuery::paramCount() {
  // Parameters exist only after prepare, so counting prepares first.
  prepare();
  return static_cast<int>(params_.size());
}

FbParam& FbQuery::param(int index) {
  prepare();
  if (index < 0 || index >= static_cast<int>(params_.size()))
    throw FbError("Parameter index out of range: " + std::to_string(index));
  return *params_[static_cast<size_t>(index)];
}

FbParam* FbQuery::findParam(std::string_view name) {
  prepare();
  for (auto& p : params_)
    if (!p->name_.empty() && fbSameName(p->name_, name)) return p.get();
  return nullptr;
}

FbParam& FbQuery::paramByName(std::string_view name) {
  if (auto* p = findParam(name)) return *p;
  throw FbError("Parameter not found: " + std::string(name));
}

std::string FbQuery::readBlob(const void* blobId) {
  if (!db_ || !db_->connected() || !tr_ || !tr_->active())
    throw FbError("BLOB read needs an active transaction");
  FbAnswerGuard guard(db_);
  ISC_QUAD id;
  // The id is copied out of the field's buffer before any library call.
  std::memcpy(&id, blobId, sizeof id);
  FbStatus st;
  FbRawHandle blob = 0;
  isc_open_blob2(&st, db_->rawHandle(), tr_->rawHandle(), &blob, &id, 0, nullptr);
  guard.check(st);
  std::string out;
  // Not zero-filled: a catalog reading opens one BLOB per description and source.
  constexpr unsigned short kSegment = 65535;
  std::unique_ptr<char[]> buf(new char[kSegment]);
  for (;;) {
    unsigned short got = 0;
    ISC_STATUS r =
        isc_get_segment(&st, &blob, &got, kSegment, buf.get());
    // isc_segment marks a partial segment, which is still appended. isc_segstr_eof ends the loop.
    // Any other result closes the BLOB and then reports the status.
    if (r == 0 || r == isc_segment) {
      out.append(buf.get(), got);
      continue;
    }
    if (r == isc_segstr_eof) break;
    FbStatus ignore;
    isc_close_blob(&ignore, &blob);
    guard.check(st);
  }
  isc_close_blob(&st, &blob);
  return out;
}

void FbQuery::unprepare() {
  close();
  // The server statement is freed only while connected; otherwise the handle is just forgotten.
  // Fields and parameters from field() or param() must not be used afterwards.
  if (stmt_ && db_ && db_->connected()) {
    FbStatus ignore;
    FbAnswerGuard guard(db_);
    isc_dsql_free_statement(&ignore, &stmt_, DSQL_drop);
  }
  stmt_ = 0;
  stmtType_ = 0;
  in_.reset();
  out_.reset();
  params_.clear();
  fields_.clear();
  fieldIndex_.clear();
  for (RecentName& r : recent_) r.used = false;
  placeNames_.clear();
  placeParam_.clear();
}

void FbQuery::databaseClosing() {
  // db_ stays set, so the query stays registered and can prepare again once the database is
  // connected.
  unprepare();
}

void FbQuery::databaseDestroyed() {
  // The flags and handle are cleared before unprepare, so it makes no library call. db_ is then
  // dropped without removeClient.
  open_ = false;
  eof_ = true;
  stmt_ = 0;
  unprepare();
  db_ = nullptr;
}
