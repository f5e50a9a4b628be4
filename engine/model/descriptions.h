// Texts of the statements that store an object's description.
#pragma once

#include <string>

#include "engine/model/types.h"

class TDbObj;

// The description statement of Obj in Mode: system-table update, DESCRIBE or COMMENT ON.
// Kinds without a form give a comment (system-table mode) or an empty text; a column or
// parameter without an owner object gives an empty text.
std::string DescriptionSQL(const TDbObj& Obj, TUpdateDescriptionType Mode);

// The quoted literal of a description for COMMENT ON. In a database without a character set
// (NONE, OCTETS or none named) the catalog keeps descriptions as UTF-8 and a plain literal
// loses every non-ASCII letter: such a text gets the _UTF8 introducer.
std::string DescriptionLiteral(const std::string& Text, const std::string& DbCharSet);
