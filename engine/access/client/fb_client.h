#pragma once

// Our Firebird client layer: databases, transactions, statements with named parameters.
#include "engine/access/client/fb_database.h"
#include "engine/access/client/fb_error.h"
#include "engine/access/client/fb_params.h"
#include "engine/access/client/fb_query.h"
#include "engine/access/client/fb_transaction.h"
