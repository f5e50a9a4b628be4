// Lookups that the comparison steps repeat for every object they drop or create: the triggers
// of a relation, the indices of a table, the views that name a table among their
// prerequisites, the grants on an object.
//
// Inside a TKindIndexScope each answer comes from an index built once per collection and
// list; the names and links these lookups use do not change while a comparison step runs, and
// an index whose list has changed is rebuilt. Outside a scope the answer comes from a scan of
// the list. Either way the result holds every matching object, in list order.
#pragma once

#include <string>
#include <vector>

class TDbObj;
class TObjs;
class TTrgData;
class TIdxData;
class TGntBase;

// Enables the indexes for its lifetime; scopes nest. The indexes go with the outermost scope.
class TKindIndexScope {
 public:
  TKindIndexScope();
  ~TKindIndexScope();
  TKindIndexScope(const TKindIndexScope&) = delete;
  TKindIndexScope& operator=(const TKindIndexScope&) = delete;
};

// Triggers of Objs whose Relation is Relation.
std::vector<TTrgData*> TriggersOfRelation(const TObjs* Objs, const TDbObj* Relation);
// Objects of Objs->Triggers whose GetRelationName() is Name.
std::vector<TDbObj*> TriggersNamingRelation(const TObjs* Objs, const std::string& Name);
// Indices of Objs whose TableName is Name.
std::vector<TIdxData*> IndicesOfTable(const TObjs* Objs, const std::string& Name);
// Views of Objs with a DependsOn record of a table (Kind) named Name, whatever its state.
std::vector<TDbObj*> ViewsNamingTable(const TObjs* Objs, const std::string& Name);
// Grants of Objs whose ObjectName is Name.
std::vector<TGntBase*> GrantsOnObject(const TObjs* Objs, const std::string& Name);
