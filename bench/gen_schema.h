// A deterministic schema of the size of a large customer database: tables with keys, foreign
// keys and indices, views, procedures, triggers, generators and exceptions. Used by the
// extraction benchmark; header-only so every benchmark program can include it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gen_schema {

// One deterministic run is fixed by these options. Each table gets between MinColumns and
// MaxColumns columns, ID and PAI included. MinColumns must be at least 3 so that every table has
// C01, which the indices, views and procedures read. Tables must be positive because views and
// procedures take a draw modulo it.
struct Options {
  int Tables = 1000;
  int MinColumns = 5;
  int MaxColumns = 15;
  int Views = 200;
  int Procedures = 300;
  int Triggers = 300;
  int Generators = 100;
  int Exceptions = 50;
  std::uint32_t Seed = 20240601;
};

// What was generated, for the report.
struct Counts {
  int Tables = 0, Columns = 0, ForeignKeys = 0, Indices = 0, Views = 0, Procedures = 0,
      Triggers = 0, Generators = 0, Exceptions = 0;
};

namespace detail {
// Left-pads with zeros to the width and leaves longer numbers whole: num(7) gives "0007", num(3,
// 2) gives "03", num(12345) gives "12345".
inline std::string num(int n, int width = 4) {
  std::string s = std::to_string(n);
  return std::string(s.size() < size_t(width) ? size_t(width) - s.size() : 0, '0') + s;
}
// This is a linear congruential step modulo 2^32, through unsigned wraparound. It returns the
// upper 24 bits, since the low bits of such a generator repeat with the shortest periods.
inline std::uint32_t next(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}
}  // namespace detail

inline std::string TableName(int i) { return "TB_" + detail::num(i); }

// The statements in running order, one DDL statement each, without terminators (procedure
// and trigger bodies keep their inner ";").
inline std::vector<std::string> Statements(const Options& o, Counts* counts = nullptr) {
  using detail::num;
  // One stream feeds every draw in a fixed order: the column count and types per table, then each
  // view's table, then each procedure's table. Adding a draw anywhere shifts everything generated
  // after it.
  std::uint32_t rnd = o.Seed;
  Counts c;
  std::vector<std::string> out;
  static const char* const types[] = {"VARCHAR(40)", "INTEGER", "NUMERIC(15,2)", "DATE",
                                      "TIMESTAMP", "VARCHAR(120)", "SMALLINT",
                                      "BLOB SUB_TYPE TEXT", "CHAR(2)", "BIGINT"};

  // Generators and exceptions come first so the triggers later in the list can call GEN_ID on
  // existing generators.
  for (int g = 1; g <= o.Generators; ++g, ++c.Generators)
    out.push_back("CREATE GENERATOR GEN_" + num(g));
  for (int e = 1; e <= o.Exceptions; ++e, ++c.Exceptions)
    out.push_back("CREATE EXCEPTION EXC_" + num(e) + " 'Mensagem de erro numero " +
                  std::to_string(e) + "'");

  for (int t = 1; t <= o.Tables; ++t, ++c.Tables) {
    // With the defaults 5 and 15 there are 11 possible draws, so extra runs from 3 to 13. Adding
    // ID and PAI gives 5 to 15 columns.
    const int extra = o.MinColumns - 2 +
                      int(detail::next(rnd) % std::uint32_t(o.MaxColumns - o.MinColumns + 1));
    // Line breaks inside the statements are CRLF.
    std::string sql = "CREATE TABLE " + TableName(t) + " (\r\n  ID INTEGER NOT NULL,\r\n  PAI INTEGER";
    c.Columns += 2;
    for (int k = 1; k <= extra; ++k, ++c.Columns) {
      // The first column is the VARCHAR(40) the views, procedures and indices use.
      if (k == 1) {
        sql += ",\r\n  C01 VARCHAR(40) DEFAULT 'X' NOT NULL";
        // The loop's ++c.Columns still counts C01 on continue.
        continue;
      }
      const char* type = types[detail::next(rnd) % (sizeof types / sizeof *types)];
      sql += ",\r\n  C" + num(k, 2) + " " + type;
    }
    sql += ",\r\n  CONSTRAINT PK_" + TableName(t) + " PRIMARY KEY (ID))";
    out.push_back(sql);
    // Every even table points its PAI at the preceding table, and every fourth one cascades
    // deletes. With 10 tables, 2, 4, 6, 8 and 10 get keys, and 4 and 8 cascade.
    if (t > 1 && t % 2 == 0) {
      out.push_back("ALTER TABLE " + TableName(t) + " ADD CONSTRAINT FK_" + TableName(t) +
                    " FOREIGN KEY (PAI) REFERENCES " + TableName(t - 1) + " (ID)" +
                    (t % 4 == 0 ? " ON DELETE CASCADE" : ""));
      ++c.ForeignKeys;
    }
    out.push_back("CREATE INDEX IX_" + TableName(t) + "_C01 ON " + TableName(t) + " (C01)");
    ++c.Indices;
  }

  for (int v = 1; v <= o.Views; ++v, ++c.Views) {
    const int t = 1 + int(detail::next(rnd) % std::uint32_t(o.Tables));
    out.push_back("CREATE VIEW VW_" + num(v) + " (ID, C01) AS\r\nSELECT ID, C01 FROM " +
                  TableName(t) + " WHERE ID > 0");
  }
  for (int p = 1; p <= o.Procedures; ++p, ++c.Procedures) {
    const int t = 1 + int(detail::next(rnd) % std::uint32_t(o.Tables));
    out.push_back("CREATE PROCEDURE PR_" + num(p) +
                  " (A INTEGER)\r\nRETURNS (N INTEGER, NOME VARCHAR(40))\r\nAS\r\nBEGIN\r\n"
                  "  FOR SELECT ID, C01 FROM " + TableName(t) +
                  " WHERE ID > :A INTO :N, :NOME DO\r\n    SUSPEND;\r\nEND");
  }
  for (int r = 1; r <= o.Triggers; ++r, ++c.Triggers) {
    // Triggers cycle over tables and generators: with 1,000 tables, TG_1001 goes back to TB_0001.
    // Without generators the body assigns 0.
    const int t = 1 + (r - 1) % o.Tables;
    const int g = 1 + (r - 1) % (o.Generators > 0 ? o.Generators : 1);
    std::string body = "  IF (NEW.ID IS NULL) THEN NEW.ID = ";
    body += o.Generators > 0 ? "GEN_ID(GEN_" + num(g) + ", 1);" : "0;";
    out.push_back("CREATE TRIGGER TG_" + num(r) + " FOR " + TableName(t) +
                  " ACTIVE BEFORE INSERT POSITION 0\r\nAS\r\nBEGIN\r\n" + body + "\r\nEND");
  }
  // Counts are copied out only when the caller passes a pointer.
  if (counts) *counts = c;
  return out;
}

}  // namespace gen_schema
