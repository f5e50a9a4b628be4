// Type codes of a grant's object and of its grantee, as the catalog's privilege records keep
// them (the kind rights of "CREATE TABLE" and the like start at Privilege::kFirstKindType).
#pragma once

#include <cstdint>

namespace GrantObject {
enum Type : std::int32_t {
  Relation = 0,  // a table, or a view named as a relation
  View = 1,
  Trigger = 2,
  Procedure = 5,
  Exception = 7,
  User = 8,
  Role = 13,
  Generator = 14,
  Function = 15,
  Package = 18,
};
}  // namespace GrantObject
