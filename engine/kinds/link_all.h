// The links a collection's catalog data gives without any body: a grant's kind, its object and
// grantee; an index's and a constraint's table and columns; a foreign key's referenced key; a
// domain-typed column's domain. Indices that only repeat a constraint's own are removed first.
#pragma once

#include <functional>
#include <string>

class TObjs;

// Log, when set, hears every index removed. The links carry no script position.
void LinkAll(TObjs& Objs, const std::function<void(const std::string&)>& Log);
