// The customer database of the previous version (with rows) and the empty reference database
// of the new one, made from the DDL in tests/fixtures/orbelo through the embedded engine.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/access/client/fb_client.h"
#include "tests/support/fb_temp_database.h"

namespace appui_test {

inline std::string LerFixture(const std::string& nome) {
  std::ifstream f(std::string(ORBELO_FIXTURES_DIR) + "/orbelo/" + nome, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// "cliente" or "referencia"; extra DDL runs after the fixture. Detached on return.
inline std::unique_ptr<TempDatabase> CriarBanco(const std::string& fixture,
                                                const std::string& extra = "") {
  TempDatabase::Options opcoes;
  opcoes.charSet = "WIN1252";
  opcoes.fileName = fixture + ".fdb";
  auto banco = std::make_unique<TempDatabase>(opcoes);
  banco->execute(LerFixture(fixture + ".sql"));
  if (!extra.empty()) banco->execute(extra);
  banco->detach();
  return banco;
}

// Every row of a query, its columns joined by "|"; the database is detached afterwards.
inline std::vector<std::string> Linhas(TempDatabase& banco, const std::string& sql) {
  std::vector<std::string> r;
  {
    FbDatabase& db = banco.db();
    FbTransaction t(&db);
    FbQuery q(&db, &t);
    t.start();
    q.setSQL(sql);
    q.open();
    for (; !q.eof(); q.next()) {
      std::string linha;
      for (int i = 0; i < q.fieldCount(); ++i) {
        if (i > 0) linha += "|";
        linha += q.field(i).isNull() ? "<null>" : q.field(i).asString();
      }
      r.push_back(linha);
    }
    q.close();
    t.commit();
  }
  banco.detach();
  return r;
}

// Character length of a column, from the catalog.
inline std::string Comprimento(TempDatabase& banco, const std::string& tabela,
                               const std::string& coluna) {
  auto r = Linhas(banco,
                  "select f.rdb$character_length from rdb$relation_fields rf join rdb$fields f "
                  "on f.rdb$field_name = rf.rdb$field_source where rf.rdb$relation_name = '" +
                      tabela + "' and rf.rdb$field_name = '" + coluna + "'");
  return r.empty() ? "" : r[0];
}

inline const char* kLinhasClientes = "select ID, NOME, CIDADE from CLIENTES order by ID";

}  // namespace appui_test
