// Texts of the statements that store an object's description.
#pragma once

#include <string>

#include "engine/model/types.h"

class TDbObj;

// The description statement of Obj in Mode: system-table update, DESCRIBE or COMMENT ON.
// Kinds without a form give a comment (system-table mode) or an empty text; a column or
// parameter without an owner object gives an empty text.
std::string DescriptionSQL(const TDbObj& Obj, TUpdateDescriptionType Mode);
