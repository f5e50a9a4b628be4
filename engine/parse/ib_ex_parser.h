// Former name of the body reader's header, kept while callers move to body_reader.h.
#pragma once

#include "engine/parse/body_reader.h"
