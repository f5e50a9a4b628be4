// A small sales schema built in code for the body-analysis tests, and helpers that describe
// the dependency records an object ends up with.
#pragma once

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/kinds/ctr_data.h"
#include "engine/kinds/dmn_data.h"
#include "engine/kinds/exc_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/gnr_data.h"
#include "engine/kinds/gnt_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/fnc_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/rol_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/kinds/udf_data.h"
#include "engine/kinds/viw_data.h"
#include "engine/model/objs.h"

namespace depparse_test {

// An empty Domain gives an integer column; otherwise the field is marked DomainTyped and only the
// domain's name is stored, to be resolved at link time. For example, Field(o, "NOME", "D_NOME")
// gives a DomainTyped field named NOME.
inline std::unique_ptr<TFldData> Field(TObjs* Objs, const std::string& Name,
                                       const std::string& Domain = "") {
  auto f = std::make_unique<TFldData>(Objs);
  f->Name = Name;
  if (Domain.empty()) {
    f->TypeCode = FldType::Integer;
  } else {
    f->TypeCode = FldType::DomainTyped;
    f->DomainName = Domain;
  }
  return f;
}

// Domains D_NOME, D_VALOR; tables CLIENTE, PEDIDO, LIMITE, ITEM; view V_CLIENTE; procedures
// P_LOG (input TEXTO) and P_SALDO (input CLI, outputs SALDO, ULTIMO); exception E_ERRO;
// generator G_CLIENTE; external function F_ARRED; stored function F_TAXA.
class SalesSchema {
 public:
  // Owns every object the helpers create: each helper passes a unique_ptr to AddObject or AddGrant
  // and keeps only the raw pointer that comes back.
  TObjs Objs;

  // The database type and dialect 3 are set on Objs before any object is added. The bodies given
  // here are placeholders that tests may replace.
  SalesSchema() {
    Objs.SetDatabaseType(dbInterBase);
    Objs.IBServerOptions.SQLDialect = 3;
    domain("D_NOME");
    domain("D_VALOR");
    table("CLIENTE", {{"ID", ""}, {"NOME", "D_NOME"}, {"PRECO", ""}, {"QTD", ""}, {"STATUS", ""}});
    table("PEDIDO", {{"ID", ""}, {"CLIENTE_ID", ""}, {"VALOR", "D_VALOR"}, {"STATUS", ""}});
    // TYPE is a keyword in some server versions, as the reserved-word tests show, so this column
    // name is not an ordinary identifier everywhere.
    table("LIMITE", {{"VALOR_MAX", ""}, {"TYPE", ""}});
    table("ITEM", {{"PEDIDO_ID", ""}, {"QTD", ""}});
    view("V_CLIENTE", "SELECT ID, NOME FROM CLIENTE", {"ID", "NOME"});
    procedure("P_LOG", "BEGIN EXIT; END", {"TEXTO"}, {});
    procedure("P_SALDO", "BEGIN SUSPEND; END", {"CLI"}, {"SALDO", "ULTIMO"});
    auto e = std::make_unique<TExcData>(&Objs);
    e->Name = "E_ERRO";
    Objs.AddObject(std::move(e));
    auto g = std::make_unique<TGnrData>(&Objs);
    g->Name = "G_CLIENTE";
    Objs.AddObject(std::move(g));
    auto u = std::make_unique<TUdfData>(&Objs);
    u->Name = "F_ARRED";
    Objs.AddObject(std::move(u));
    auto f = std::make_unique<TFncData>(&Objs);
    f->Name = "F_TAXA";
    f->BodySQL = "BEGIN RETURN 1; END";
    Objs.AddObject(std::move(f));
  }

  // Only the name is set; the base pointer from AddObject is returned unchanged.
  TDbObj* domain(const std::string& Name) {
    auto d = std::make_unique<TDmnData>(&Objs);
    d->Name = Name;
    return Objs.AddObject(std::move(d));
  }

  // Each pair is (column name, domain name), and an empty domain makes a plain integer column;
  // columns are added in the order given.
  TTblData* table(const std::string& Name,
                  const std::vector<std::pair<std::string, std::string>>& Columns) {
    auto t = std::make_unique<TTblData>(&Objs);
    t->Name = Name;
    for (const auto& [col, dom] : Columns) t->AddColumn(Field(&Objs, col, dom));
    return static_cast<TTblData*>(Objs.AddObject(std::move(t)));
  }

  // Every view column is created as a plain integer with no domain, and the body is only stored
  // here, not analysed.
  TViwData* view(const std::string& Name, const std::string& Body,
                 const std::vector<std::string>& Columns) {
    auto v = std::make_unique<TViwData>(&Objs);
    v->Name = Name;
    v->BodySQL = Body;
    for (const auto& c : Columns) v->AddColumn(Field(&Objs, c));
    return static_cast<TViwData*>(Objs.AddObject(std::move(v)));
  }

  // Input and output parameters are added in list order as integer fields, and the body is stored
  // unparsed; the catalog test later overwrites it with the server's text.
  TPrcData* procedure(const std::string& Name, const std::string& Body,
                      const std::vector<std::string>& In, const std::vector<std::string>& Out) {
    auto p = std::make_unique<TPrcData>(&Objs);
    p->Name = Name;
    p->BodySQL = Body;
    for (const auto& c : In) p->AddInputParam(Field(&Objs, c));
    for (const auto& c : Out) p->AddOutputParam(Field(&Objs, c));
    return static_cast<TPrcData*>(Objs.AddObject(std::move(p)));
  }

  // The trigger is tied to its table by name only, and BodySQL holds whatever source the caller
  // passes, with or without the leading AS.
  TTrgData* trigger(const std::string& Name, const std::string& Relation, const std::string& Body) {
    auto t = std::make_unique<TTrgData>(&Objs);
    t->Name = Name;
    t->SetRelationName(Relation);
    t->BodySQL = Body;
    return static_cast<TTrgData*>(Objs.AddObject(std::move(t)));
  }

  // Body is only filled for check constraints, and RefTable and RefColumns only for foreign keys.
  // Key and referenced columns are kept as names, so matching one key to another is left to
  // linking.
  TCtrData* constraint(const std::string& Name, int Type, const std::string& Table,
                       const std::vector<std::string>& Keys, const std::string& Body = "",
                       const std::string& RefTable = "",
                       const std::vector<std::string>& RefColumns = {}) {
    auto c = std::make_unique<TCtrData>(&Objs);
    c->Name = Name;
    c->SetCtrType(Type);
    c->TableName = Table;
    c->KeyColumns = Keys;
    c->BodySQL = Body;
    c->RefTable = RefTable;
    c->RefColumns = RefColumns;
    return static_cast<TCtrData*>(Objs.AddObject(std::move(c)));
  }

  // Segments go in in the given order. Expression becomes BodySQL: tests give either plain column
  // segments or, for an expression index, no segments and the parenthesised source.
  TIdxData* index(const std::string& Name, const std::string& Table,
                  const std::vector<std::string>& Segments, const std::string& Expression = "") {
    auto x = std::make_unique<TIdxData>(&Objs);
    x->Name = Name;
    x->TableName = Table;
    for (const auto& s : Segments) x->AddSegment(s);
    x->BodySQL = Expression;
    return static_cast<TIdxData*>(Objs.AddObject(std::move(x)));
  }

  // A computed column appended to a table.
  TFldData* computed(const std::string& Table, const std::string& Name, const std::string& Body) {
    auto* t = static_cast<TTblData*>(Objs.FindTable(Table));
    auto f = Field(&Objs, Name);
    f->BodySQL = Body;
    return t->AddColumn(std::move(f));
  }
};

// "table CLIENTE", "column CLIENTE.NOME", "procedure P_LOG", ... for one dependency target.
inline std::string Describe(const TDbObj* T) {
  switch (T->Kind) {
    case ObjKind::Domain:
      return "domain " + T->Name;
    case ObjKind::Table:
      return "table " + T->Name;
    case ObjKind::Field:
      return "column " + T->GetRelationName() + "." + T->Name;
    case ObjKind::View:
      return "view " + T->Name;
    case ObjKind::Index:
      return "index " + T->Name;
    case ObjKind::Procedure:
      return (T->IsStoredFunction() ? "stored function " : "procedure ") + T->Name;
    case ObjKind::Trigger:
      return "trigger " + T->Name;
    case ObjKind::Generator:
      return "generator " + T->Name;
    case ObjKind::Exception:
      return "exception " + T->Name;
    case ObjKind::ExtFunction:
      return "function " + T->Name;
    case ObjKind::Role:
      return "role " + T->Name;
    default:
      if (ObjKind::IsConstraint(T->Kind)) return "constraint " + T->Name;
      return "object " + T->Name;
  }
}

// Every prerequisite Obj records, described.
inline std::set<std::string> DependsOnSet(const TDbObj* Obj) {
  std::set<std::string> out;
  for (int i = 0; i < Obj->DependsOn.Count(); ++i)
    if (Obj->DependsOn[i]->Target) out.insert(Describe(Obj->DependsOn[i]->Target));
  return out;
}

// The record of Obj on Target, or nil.
inline const TDependObj* Record(const TDbObj* Obj, const TDbObj* Target) {
  for (int i = 0; i < Obj->DependsOn.Count(); ++i)
    if (Obj->DependsOn[i]->Target == Target) return Obj->DependsOn[i];
  return nullptr;
}

// True when every prerequisite of Obj lists Obj among its dependents, with the same position.
inline bool Mirrored(const TDbObj* Obj) {
  for (int i = 0; i < Obj->DependsOn.Count(); ++i) {
    const TDependObj* d = Obj->DependsOn[i];
    bool found = false;
    for (int j = 0; j < d->Target->UsedBy.Count(); ++j) {
      const TDependObj* u = d->Target->UsedBy[j];
      if (u->Target == Obj && u->SourceLine == d->SourceLine && u->SourceColumn == d->SourceColumn)
        found = true;
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace depparse_test
