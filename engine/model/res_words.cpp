/*
 * Keeps the SQL token tables: codes for punctuation and literal classes, keyword codes, and, per
 * server version, which keywords are reserved and which further non-keyword words are reserved.
 * The per-version data is built once, on first use, by removing or appending word groups from base
 * lists, and every later query reads that shared immutable table. Keyword queries binary-search
 * the sorted keyword list. TResWordList is a separate mutable list that stays sorted and, below a
 * size limit, keeps an open-addressing hash index for Find. NeedsQuoting combines character rules
 * with the per-version reservation to decide whether a name must be quoted.
 */
#include "engine/model/res_words.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>

#include "engine/base/text.h"

namespace {

// Codes 0 to 29 cover end of input, literal classes and punctuation. Keyword codes start at 30,
// right after them, so both share one code space that fits in a byte.
const TResWordSymb kSymbols[] = {{"<EOF>", 0},
                                 {"<Ident>", 1},
                                 {"<Float value>", 2},
                                 {"<String value>", 3},
                                 {"<Integer value>", 4},
                                 {"<(>", 5},
                                 {"<)>", 6},
                                 {"<,>", 7},
                                 {"<->", 8},
                                 {"<+>", 9},
                                 {"<*>", 10},
                                 {"</>", 11},
                                 {"<Terminator>", 12},
                                 {"<;>", 13},
                                 {"<=>", 14},
                                 {"<.>", 15},
                                 {"<:>", 16},
                                 {"<||>", 17},
                                 {"\"<\"", 18},
                                 {"\">\"", 19},
                                 {"\"<=\"", 20},
                                 {"\">=\"", 21},
                                 {"[<>]", 22},
                                 {"<==>", 23},
                                 {"<[>", 24},
                                 {"<]>", 25},
                                 {"<@>", 26},
                                 {"\\", 27},
                                 {"%", 28},
                                 {"<&>", 29}};

// Codes are shared by INT/INTEGER, CHAR/CHARACTER, DEC/DECIMAL, ASC/ASCENDING, DESC/DESCENDING;
// 44 is left free for the character-set introducer.
const TResWordSymb kKeywords[] = {
    {"ACTION", 30},       {"ACTIVE", 31},
    {"ADD", 32},          {"ADMIN", 33},
    {"AFTER", 34},        {"ALL", 35},
    {"ALTER", 36},        {"AND", 37},
    {"ANY", 38},          {"AS", 39},
    {"ASC", 40},          {"ASCENDING", 40},
    {"AT", 41},           {"AUTO", 42},
    {"AVG", 43},          {"BEFORE", 45},
    {"BEGIN", 46},        {"BETWEEN", 47},
    {"BIGINT", 48},       {"BLOB", 49},
    {"BOOLEAN", 50},      {"BY", 51},
    {"CACHE", 52},        {"CASCADE", 53},
    {"CASE", 54},         {"CAST", 55},
    {"CHAR", 56},         {"CHARACTER", 56},
    {"CHECK", 57},        {"CHECK_POINT_LENGTH", 58},
    {"CLOSE", 59},        {"COLLATE", 60},
    {"COLUMN", 61},       {"COMMIT", 62},
    {"COMPUTED", 63},     {"CONDITIONAL", 64},
    {"CONSTRAINT", 65},   {"CONTAINING", 66},
    {"COUNT", 67},        {"CREATE", 68},
    {"CROSS", 69},        {"CSTRING", 70},
    {"CURRENT", 71},      {"CURRENT_DATE", 72},
    {"CURRENT_TIME", 73}, {"CURRENT_TIMESTAMP", 74},
    {"CURSOR", 75},       {"DATABASE", 76},
    {"DATE", 77},         {"DEC", 78},
    {"DECIMAL", 78},      {"DECLARE", 79},
    {"DEFAULT", 80},      {"DELETE", 81},
    {"DESC", 82},         {"DESCENDING", 82},
    {"DESCRIBE", 83},     {"DESCRIPTOR", 84},
    {"DISTINCT", 85},     {"DO", 86},
    {"DOMAIN", 87},       {"DOUBLE", 88},
    {"DROP", 89},         {"ELSE", 90},
    {"END", 91},          {"ENTRY_POINT", 92},
    {"ESCAPE", 93},       {"EXCEPTION", 94},
    {"EXECUTE", 95},      {"EXISTS", 96},
    {"EXIT", 97},         {"EXTERNAL", 98},
    {"EXTRACT", 99},      {"FETCH", 100},
    {"FILE", 101},        {"FILTER", 102},
    {"FLOAT", 103},       {"FOR", 104},
    {"FOREIGN", 105},     {"FREE_IT", 106},
    {"FROM", 107},        {"FULL", 108},
    {"FUNCTION", 109},    {"GDSCODE", 110},
    {"GENERATOR", 111},   {"GEN_ID", 112},
    {"GLOBAL", 113},      {"GRANT", 114},
    {"GROUP", 115},       {"HAVING", 116},
    {"IF", 117},          {"IN", 118},
    {"INACTIVE", 119},    {"INDEX", 120},
    {"INNER", 121},       {"INSERT", 122},
    {"INT", 123},         {"INTEGER", 123},
    {"INTO", 124},        {"IS", 125},
    {"JOIN", 126},        {"KEY", 127},
    {"LEFT", 128},        {"LIKE", 129},
    {"MAX", 130},         {"MERGE", 131},
    {"MIN", 132},         {"MODULE_NAME", 133},
    {"NAMES", 134},       {"NATIONAL", 135},
    {"NATURAL", 136},     {"NO", 137},
    {"NOT", 138},         {"NULL", 139},
    {"NUMERIC", 140},     {"OF", 141},
    {"ON", 142},          {"OPEN", 143},
    {"OPTION", 144},      {"OR", 145},
    {"ORDER", 146},       {"OUTER", 147},
    {"PAGE_SIZE", 148},   {"PARAMETER", 149},
    {"PASSWORD", 150},    {"PERCENT", 151},
    {"PLAN", 152},        {"POSITION", 153},
    {"POST_EVENT", 154},  {"PRECISION", 155},
    {"PRESERVE", 156},    {"PRIMARY", 157},
    {"PRIVILEGES", 158},  {"PROCEDURE", 159},
    {"RDB$DB_KEY", 160},  {"REAL", 161},
    {"RECREATE", 162},    {"REFERENCES", 163},
    {"RELEASE", 164},     {"RETURNING_VALUES", 165},
    {"RETURNS", 166},     {"REVOKE", 167},
    {"RIGHT", 168},       {"ROLE", 169},
    {"ROWS", 170},        {"SAVEPOINT", 171},
    {"SEGMENT", 172},     {"SELECT", 173},
    {"SET", 174},         {"SINGULAR", 175},
    {"SIZE", 176},        {"SMALLINT", 177},
    {"SOME", 178},        {"SORT", 179},
    {"SQLCODE", 180},     {"STARTING", 181},
    {"STATISTICS", 182},  {"SUB_TYPE", 183},
    {"SUM", 184},         {"SUSPEND", 185},
    {"TABLE", 186},       {"TEMPORARY", 187},
    {"THEN", 188},        {"TIES", 189},
    {"TIME", 190},        {"TIMESTAMP", 191},
    {"TO", 192},          {"TRIGGER", 193},
    {"TYPE", 194},        {"UNION", 195},
    {"UNIQUE", 196},      {"UPDATE", 197},
    {"UPPER", 198},       {"USER", 199},
    {"USING", 200},       {"VALUE", 201},
    {"VALUES", 202},      {"VARCHAR", 203},
    {"VARIABLE", 204},    {"VARYING", 205},
    {"VIEW", 206},        {"WHEN", 207},
    {"WHERE", 208},       {"WHILE", 209},
    {"WITH", 210},        {"WORK", 211},
    {"YEAR", 212},        {"YEARDAY", 213},
};

// Table words a version leaves unreserved; every other word of the table is reserved there.
const char* const kFb15Free[] = {"BOOLEAN", "CLOSE",     "CROSS", "DESCRIBE", "DESCRIPTOR",
                                 "FETCH",   "GLOBAL",    "OPEN",  "PERCENT",  "PRESERVE",
                                 "ROWS",    "TEMPORARY", "TIES",  "USING"};
const char* const kFb2xFree[] = {
    "ACTION",   "BOOLEAN",    "CACHE",     "CASCADE", "CHECK_POINT_LENGTH",
    "DESCRIBE", "DESCRIPTOR", "FREE_IT",   "GLOBAL",  "PERCENT",
    "PRESERVE", "ROLE",       "TEMPORARY", "TIES",    "TYPE"};
// Not yet keywords before Firebird 1.5 / InterBase 7.
const char* const kPre15Free[] = {"BIGINT", "CASE", "RELEASE", "SAVEPOINT"};
// Keywords that arrived with InterBase 6.
const char* const kIb6Words[] = {"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "EXTRACT",
                                 "TIME",         "YEAR",         "YEARDAY",           "COLUMN",
                                 "TYPE",         "ACTION"};
// Keywords that arrived with InterBase 5.
const char* const kIb5Words[] = {"ROLE", "ADMIN", "CASCADE", "VARIABLE", "POSITION"};
// InterBase 7.x and Yaffil take their own free lists instead of building on the Firebird ones.
const char* const kIb7xFree[] = {"DESCRIBE", "DESCRIPTOR", "BIGINT",    "CASE",    "RECREATE",
                                 "CROSS",    "GLOBAL",     "TEMPORARY", "PRESERVE"};
const char* const kYaffilFree[] = {"ACTION", "CACHE", "CHECK_POINT_LENGTH", "FREE_IT", "TYPE"};

// These words are reserved by InterBase 4 but are not in kKeywords; they reach callers only
// through ExtraWords and IsReservedWord. The Add arrays below are appended to a copy of an earlier
// version's list.
const char* const kExtraIb4[] = {"BASE_NAME",
                                 "DEBUG",
                                 "INPUT_TYPE",
                                 "ISOLATION",
                                 "LENGTH",
                                 "LEVEL",
                                 "LOG_BUFFER_SIZE",
                                 "LOGFILE",
                                 "LONG",
                                 "MANUAL",
                                 "MAXIMUM_SEGMENT",
                                 "MESSAGE",
                                 "NUM_LOG_BUFFERS",
                                 "ONLY",
                                 "OUTPUT_TYPE",
                                 "OVERFLOW",
                                 "PAGE",
                                 "PAGES",
                                 "PROTECTED",
                                 "RAW_PARTITIONS",
                                 "READ",
                                 "RECORD_VERSION",
                                 "RESERV",
                                 "RESERVING",
                                 "RETAIN",
                                 "ROLLBACK",
                                 "SCHEMA",
                                 "SHADOW",
                                 "SHARED",
                                 "SNAPSHOT",
                                 "STABILITY",
                                 "STARTS",
                                 "TRANSACTION",
                                 "WAIT",
                                 "WRITE"};
const char* const kExtraIb5Add[] = {"RESTRICT"};
const char* const kExtraIb6Add[] = {"DAY",    "HOUR",    "MINUTE", "MONTH",
                                    "SECOND", "WEEKDAY", "YEAR",   "YEARDAY"};
const char* const kExtraIb7Add[] = {"COALESCE", "FALSE", "NULLIF", "TRUE", "UNKNOWN"};
const char* const kExtraFb1Add[] = {"BREAK", "CURRENT_ROLE", "CURRENT_USER", "DESCRIPTOR",
                                    "FIRST", "RECREATE",     "SKIP",         "SUBSTRING"};
// Firebird 1.5 and 2.x take complete lists of their own instead of extending an earlier version.
const char* const kExtraFb15[] = {"BASE_NAME",
                                  "DAY",
                                  "DEBUG",
                                  "HOUR",
                                  "INPUT_TYPE",
                                  "ISOLATION",
                                  "LENGTH",
                                  "LEVEL",
                                  "LOG_BUFFER_SIZE",
                                  "LOGFILE",
                                  "LONG",
                                  "MANUAL",
                                  "MAXIMUM_SEGMENT",
                                  "MESSAGE",
                                  "MINUTE",
                                  "MONTH",
                                  "NUM_LOG_BUFFERS",
                                  "ONLY",
                                  "OUTPUT_TYPE",
                                  "OVERFLOW",
                                  "PAGE",
                                  "PAGES",
                                  "PROTECTED",
                                  "RAW_PARTITIONS",
                                  "READ",
                                  "RECORD_VERSION",
                                  "RESERV",
                                  "RESERVING",
                                  "RESTRICT",
                                  "RETAIN",
                                  "ROLLBACK",
                                  "SCHEMA",
                                  "SECOND",
                                  "SHADOW",
                                  "SHARED",
                                  "SNAPSHOT",
                                  "STABILITY",
                                  "STARTS",
                                  "TRANSACTION",
                                  "WAIT",
                                  "WEEKDAY",
                                  "WRITE",
                                  "YEAR",
                                  "YEARDAY",
                                  "BIGINT",
                                  "CASE",
                                  "CURRENT_CONNECTION",
                                  "CURRENT_ROLE",
                                  "CURRENT_TRANSACTION",
                                  "CURRENT_USER",
                                  "RECREATE",
                                  "RELEASE",
                                  "ROW_COUNT",
                                  "SAVEPOINT"};
const char* const kExtraFb2x[] = {"BIGINT",
                                  "BIT_LENGTH",
                                  "BOTH",
                                  "CASE",
                                  "CHAR_LENGTH",
                                  "CHARACTER_LENGTH",
                                  "CLOSE",
                                  "CROSS",
                                  "CURRENT_CONNECTION",
                                  "CURRENT_ROLE",
                                  "CURRENT_TRANSACTION",
                                  "CURRENT_USER",
                                  "DAY",
                                  "DEBUG",
                                  "FETCH",
                                  "HOUR",
                                  "INPUT_TYPE",
                                  "ISOLATION",
                                  "LEADING",
                                  "LENGTH",
                                  "LEVEL",
                                  "LONG",
                                  "LOWER",
                                  "MANUAL",
                                  "MESSAGE",
                                  "MINUTE",
                                  "MONTH",
                                  "OCTET_LENGTH",
                                  "ONLY",
                                  "OPEN",
                                  "OUTPUT_TYPE",
                                  "OVERFLOW",
                                  "PAGE",
                                  "PAGES",
                                  "PROTECTED",
                                  "READ",
                                  "RECORD_VERSION",
                                  "RECREATE",
                                  "RELEASE",
                                  "RESERV",
                                  "RESERVING",
                                  "RETAIN",
                                  "ROLLBACK",
                                  "SCHEMA",
                                  "SECOND",
                                  "SHADOW",
                                  "SHARED",
                                  "SNAPSHOT",
                                  "STABILITY",
                                  "STARTS",
                                  "TRANSACTION",
                                  "WAIT",
                                  "WRITE",
                                  "YEAR",
                                  "ROW_COUNT",
                                  "ROWS",
                                  "SAVEPOINT",
                                  "TRAILING",
                                  "TRIM",
                                  "USING"};

// Firebird 3 reserves these (whether or not the tokenizer reads them as keywords).
const char* const kExtraFb3[] = {
    "ADD", "ADMIN", "ALL", "ALTER", "AND", "ANY", "AS", "AT", "AVG", "BEGIN", "BETWEEN",
    "BIGINT", "BIT_LENGTH", "BLOB", "BOOLEAN", "BOTH", "BY", "CASE", "CAST", "CHAR",
    "CHAR_LENGTH", "CHARACTER", "CHARACTER_LENGTH", "CHECK", "CLOSE", "COLLATE", "COLUMN",
    "COMMIT", "CONNECT", "CONSTRAINT", "CORR", "COUNT", "COVAR_POP", "COVAR_SAMP", "CREATE",
    "CROSS", "CURRENT", "CURRENT_CONNECTION", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "CURRENT_TRANSACTION", "CURRENT_USER", "CURSOR", "DATE", "DAY", "DEC",
    "DECIMAL", "DECLARE", "DEFAULT", "DELETE", "DELETING", "DETERMINISTIC", "DISCONNECT",
    "DISTINCT", "DOUBLE", "DROP", "ELSE", "END", "ESCAPE", "EXECUTE", "EXISTS", "EXTERNAL",
    "EXTRACT", "FALSE", "FETCH", "FILTER", "FLOAT", "FOR", "FOREIGN", "FROM", "FULL",
    "FUNCTION", "GDSCODE", "GLOBAL", "GRANT", "GROUP", "HAVING", "HOUR", "IN", "INDEX", "INNER",
    "INSENSITIVE", "INSERT", "INSERTING", "INT", "INTEGER", "INTO", "IS", "JOIN", "LEADING",
    "LEFT", "LIKE", "LONG", "LOWER", "MAX", "MERGE", "MIN", "MINUTE", "MONTH", "NATIONAL",
    "NATURAL", "NCHAR", "NO", "NOT", "NULL", "NUMERIC", "OCTET_LENGTH", "OF", "OFFSET", "ON",
    "ONLY", "OPEN", "OR", "ORDER", "OUTER", "OVER", "PARAMETER", "PLAN", "POSITION",
    "POST_EVENT", "PRECISION", "PRIMARY", "PROCEDURE", "RDB$DB_KEY", "RDB$RECORD_VERSION",
    "REAL", "RECORD_VERSION", "RECREATE", "RECURSIVE", "REFERENCES", "REGR_AVGX", "REGR_AVGY",
    "REGR_COUNT", "REGR_INTERCEPT", "REGR_R2", "REGR_SLOPE", "REGR_SXX", "REGR_SXY", "REGR_SYY",
    "RELEASE", "RETURN", "RETURNING_VALUES", "RETURNS", "REVOKE", "RIGHT", "ROLLBACK", "ROW",
    "ROW_COUNT", "ROWS", "SAVEPOINT", "SCROLL", "SECOND", "SELECT", "SENSITIVE", "SET",
    "SIMILAR", "SMALLINT", "SOME", "SQLCODE", "SQLSTATE", "START", "STDDEV_POP", "STDDEV_SAMP",
    "SUM", "TABLE", "THEN", "TIME", "TIMESTAMP", "TO", "TRAILING", "TRIGGER", "TRIM", "TRUE",
    "UNION", "UNIQUE", "UNKNOWN", "UPDATE", "UPDATING", "UPPER", "USER", "USING", "VALUE",
    "VALUES", "VAR_POP", "VAR_SAMP", "VARCHAR", "VARIABLE", "VARYING", "VIEW", "WHEN", "WHERE",
    "WHILE", "WITH", "YEAR"};

using WordCodes = std::vector<std::pair<std::string, std::uint8_t>>;

// Where word stands, or would be inserted, in a list sorted by word.
template <class List>
auto WordPosition(List& list, const std::string& word) {
  // lower_bound on the word part finds the first entry not less than word, so a hit still needs an
  // equality test.
  return std::lower_bound(list.begin(), list.end(), word,
                          [](const auto& e, const std::string& w) { return e.first < w; });
}

// Words absent from the list, lower-case spellings included, map to tkIdent.
std::uint8_t Lookup(const WordCodes& kw, const std::string& word) {
  auto it = WordPosition(kw, word);
  if (it == kw.end() || it->first != word) return tkIdent;
  return it->second;
}

// There is one slot per server version enumerator. GetTables fills all ten Reserved sets, and the
// public queries answer false or empty for any version at or past this count.
constexpr int kVersionCount = 10;

struct Tables {
  // Bit n is set when keyword code n is reserved in that version; 256 bits cover every uint8_t
  // code.
  std::array<std::bitset<256>, kVersionCount> Reserved;
  // Extra reserved words per version, in build order and possibly repeated; this is what
  // ExtraWords hands out.
  std::array<std::vector<const char*>, kVersionCount> Extra;
  // The same words sorted, for lookups: identifier quoting asks once per name written.
  std::array<std::vector<std::string>, kVersionCount> ExtraSorted;
  WordCodes Keywords;  // sorted by word
};

template <size_t N>
void Append(std::vector<const char*>& to, const char* const (&words)[N]) {
  to.insert(to.end(), std::begin(words), std::end(words));
}

// A function-local static with a lambda initializer, so it is built once on the first call, and
// concurrent first calls wait for it under the language's rules.
const Tables& GetTables() {
  static const Tables tables = [] {
    Tables t;
    for (const TResWordSymb& k : kKeywords) t.Keywords.emplace_back(k.Word, k.Code);
    // Pairs sort by word first, and each word appears once in kKeywords, so codes never decide the
    // order.
    std::sort(t.Keywords.begin(), t.Keywords.end());
    std::bitset<256> all;
    for (const TResWordSymb& k : kKeywords) all.set(k.Code);
    // Clears the code of each given word, so a shared code goes with all its spellings: freeing
    // DEC would free DECIMAL too. Each word must be in kKeywords; for any other word Lookup gives
    // tkIdent, and that bit would be cleared instead.
    auto without = [&](std::initializer_list<std::vector<const char*>> groups) {
      std::bitset<256> s = all;
      for (const auto& g : groups)
        for (const char* w : g) s.reset(Lookup(t.Keywords, w));
      return s;
    };
    auto v = [](auto& arr) { return std::vector<const char*>(std::begin(arr), std::end(arr)); };
    // Older versions free more words: InterBase 4 frees everything InterBase 5 does plus
    // kIb5Words, and InterBase 5 frees kIb6Words on top of InterBase 6. Tracing RECREATE: it is
    // free in InterBase 4 to 6 and Yaffil, free in InterBase 7.x through kIb7xFree, and reserved
    // in Firebird 1.x, 1.5, 2.x, 3.x and InterBase 7.5.
    t.Reserved[st_InterBase_4x] =
        without({v(kFb15Free), v(kPre15Free), {"RECREATE"}, v(kIb6Words), v(kIb5Words)});
    t.Reserved[st_InterBase_5x] =
        without({v(kFb15Free), v(kPre15Free), {"RECREATE"}, v(kIb6Words)});
    t.Reserved[st_InterBase_6x] = without({v(kFb15Free), v(kPre15Free), {"RECREATE"}});
    t.Reserved[st_FireBird_1x] = without({v(kFb15Free), v(kPre15Free)});
    t.Reserved[st_Yaffil_1x] = without({v(kFb15Free), v(kPre15Free), {"RECREATE"}, v(kYaffilFree)});
    t.Reserved[st_FireBird_15] = without({v(kFb15Free)});
    // InterBase 7.x, Firebird 2.x and InterBase 7.5 each start again from the full keyword set,
    // independent of the chain above.
    t.Reserved[st_InterBase_7x] = without({v(kIb7xFree)});
    t.Reserved[st_FireBird_2x] = without({v(kFb2xFree)});
    t.Reserved[st_InterBase_75] = all;
    // Firebird 3 keeps the 2.x keywords and reserves BOOLEAN.
    t.Reserved[st_FireBird_3x] = t.Reserved[st_FireBird_2x];
    t.Reserved[st_FireBird_3x].set(Lookup(t.Keywords, "BOOLEAN"));

    // Extras are built by copying. InterBase 5 is InterBase 4 plus RESTRICT, 6 adds the date
    // parts, 7.x adds kExtraIb7Add, and Firebird 1 branches from InterBase 6, not from 7.x. Yaffil
    // and InterBase 7.5 get no extras, so only their keyword sets decide.
    auto& e = t.Extra;
    Append(e[st_InterBase_4x], kExtraIb4);
    e[st_InterBase_5x] = e[st_InterBase_4x];
    Append(e[st_InterBase_5x], kExtraIb5Add);
    e[st_InterBase_6x] = e[st_InterBase_5x];
    Append(e[st_InterBase_6x], kExtraIb6Add);
    e[st_InterBase_7x] = e[st_InterBase_6x];
    Append(e[st_InterBase_7x], kExtraIb7Add);
    e[st_FireBird_1x] = e[st_InterBase_6x];
    Append(e[st_FireBird_1x], kExtraFb1Add);
    Append(e[st_FireBird_15], kExtraFb15);
    Append(e[st_FireBird_2x], kExtraFb2x);
    e[st_FireBird_3x] = e[st_FireBird_2x];
    // Firebird 3's extras are the 2.x list followed by kExtraFb3, so words such as BIGINT and CASE
    // appear twice; binary search over the sorted copy is unaffected.
    Append(e[st_FireBird_3x], kExtraFb3);
    // The sorted copies serve IsReservedWord's binary search, while Extra keeps build order for
    // ExtraWords.
    for (int ver = 0; ver < kVersionCount; ++ver) {
      auto& sorted = t.ExtraSorted[static_cast<size_t>(ver)];
      sorted.assign(e[static_cast<size_t>(ver)].begin(), e[static_cast<size_t>(ver)].end());
      std::sort(sorted.begin(), sorted.end());
    }
    return t;
  }();
  return tables;
}

}  // namespace

// Both spans view static arrays, so they stay valid for the whole run.
std::span<const TResWordSymb> SymbolTokens() {
  return kSymbols;
}
std::span<const TResWordSymb> IbKeywords() {
  return kKeywords;
}

namespace {

// Xor then multiply over each unsigned byte, starting from a fixed seed. Case matters, and Find
// still compares the word after a hash hit.
size_t WordHash(std::string_view Word) {
  size_t h = 14695981039346656037ull;
  for (char c : Word) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

}  // namespace

// Keeps FItems sorted by word. A word already present keeps its first code and the new one is
// dropped. Add and AddAll rebuild the hash afterwards, because an insertion shifts the indices the
// hash stores.
void TResWordList::Insert(const std::string& Word, std::uint8_t Code) {
  auto it = WordPosition(FItems, Word);
  if (it != FItems.end() && it->first == Word) return;
  FItems.insert(it, {Word, Code});
}

// Each slot holds an item index plus one, so 0 marks an empty slot. At 0x8000 items or more no
// index is kept and Find binary-searches. The table is the smallest power of two, at least 16,
// that gives four slots per item: 30 items step 16, 32, 64, 128, stopping at 128 since it is not
// below 120. The mask replaces a modulus, and a load of at most a quarter guarantees an empty
// slot.
void TResWordList::RebuildHash() {
  FHash.clear();
  if (FItems.empty() || FItems.size() >= 0x8000) return;  // binary search then
  size_t size = 16;
  while (size < FItems.size() * 4) size *= 2;
  FHash.assign(size, 0);
  for (size_t i = 0; i < FItems.size(); ++i) {
    // Linear probing: a taken slot sends the item to the next slot, wrapping round through the
    // mask.
    size_t at = WordHash(FItems[i].first) & (size - 1);
    while (FHash[at] != 0) at = (at + 1) & (size - 1);
    FHash[at] = static_cast<std::uint16_t>(i + 1);
  }
}

void TResWordList::Add(const std::string& Word, std::uint8_t Code) {
  Insert(Word, Code);
  RebuildHash();
}

// Inserts the whole table first and rebuilds once, rather than once per word as Add would.
void TResWordList::AddAll(std::span<const TResWordSymb> Table) {
  for (const TResWordSymb& s : Table) Insert(s.Word, s.Code);
  RebuildHash();
}

// Probes from the word's hash along the same wrap RebuildHash used, until it reaches an empty
// slot. One always exists at a load of at most a quarter, and reaching it means the word is
// absent. Without a hash the sorted list is binary-searched. Code is written only on success.
bool TResWordList::Find(std::string_view Word, std::uint8_t& Code) const {
  if (!FHash.empty()) {
    const size_t mask = FHash.size() - 1;
    for (size_t at = WordHash(Word) & mask; FHash[at] != 0; at = (at + 1) & mask) {
      const auto& e = FItems[FHash[at] - 1u];
      if (e.first == Word) {
        Code = e.second;
        return true;
      }
    }
    return false;
  }
  auto it = std::lower_bound(FItems.begin(), FItems.end(), Word,
                             [](const auto& e, std::string_view w) { return e.first < w; });
  if (it == FItems.end() || it->first != Word) return false;
  Code = it->second;
  return true;
}

// Linear scan in word order, so a code shared by two spellings returns the alphabetically first
// one held (INT before INTEGER). Returns an empty string when no word has the code.
std::string TResWordList::GetWordOf(std::uint8_t Code) const {
  for (const auto& e : FItems)
    if (e.second == Code) return e.first;
  return {};
}

// Exact match against the keyword table: the caller supplies the upper-case spelling, and any
// other spelling gives tkIdent.
std::uint8_t IbKeywordCode(const std::string& UpperWord) {
  return Lookup(GetTables().Keywords, UpperWord);
}

// Versions at or past kVersionCount have no table and reserve nothing.
bool IsReservedCode(std::uint8_t Code, TIBSQLServerVersionType Ver) {
  if (static_cast<int>(Ver) >= kVersionCount) return false;
  return GetTables().Reserved[Ver].test(Code);
}

// Returns the word's code only if it is a keyword reserved in Ver, and tkIdent otherwise. Example:
// boolean becomes BOOLEAN, code 50. Firebird 2.x cleared that bit through kFb2xFree, so the result
// there is tkIdent; Firebird 3.x sets it again and returns 50.
std::uint8_t IsKeywordOf(const std::string& Word, TIBSQLServerVersionType Ver) {
  std::uint8_t code = IbKeywordCode(orbelo_text::UpperAscii(Word));
  if (code == tkIdent || !IsReservedCode(code, Ver)) return tkIdent;
  return code;
}

// The span points into the shared static table and stays valid for the whole run.
std::span<const char* const> ExtraWords(TIBSQLServerVersionType Ver) {
  if (static_cast<int>(Ver) >= kVersionCount) return {};
  return GetTables().Extra[Ver];
}

// A word is reserved when it is a reserved keyword of Ver or appears in Ver's extra list. Only the
// keyword test upper-cases; the extra list is searched with UpperWord as given, so a lower-case
// word matches nothing there.
bool IsReservedWord(const std::string& UpperWord, TIBSQLServerVersionType Ver) {
  if (IsKeywordOf(UpperWord, Ver) != tkIdent) return true;
  if (static_cast<int>(Ver) >= kVersionCount) return false;
  const auto& extra = GetTables().ExtraSorted[static_cast<size_t>(Ver)];
  return std::binary_search(extra.begin(), extra.end(), UpperWord);
}

bool NeedsQuoting(const std::string& Name, TIBSQLServerVersionType Ver) {
  // An empty name is never quoted.
  if (Name.empty()) return false;
  // Only A to Z, $ and _ may appear anywhere, and digits only after the first character. Any other
  // byte, lower-case letters included, forces quoting: NAME1 goes on to the reserved test, while
  // Name and 1NAME are quoted at once.
  for (size_t i = 0; i < Name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(Name[i]);
    bool ok = (c >= 'A' && c <= 'Z') || c == '$' || c == '_' || (i > 0 && c >= '0' && c <= '9');
    if (!ok) return true;
  }
  // A name made only of allowed characters still needs quotes when reserved in Ver: ORDER does,
  // ORDERS does not.
  return IsReservedWord(orbelo_text::UpperAscii(Name), Ver);
}
