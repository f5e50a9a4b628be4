// Attachments of the upgrade's own beside the caller's (lock, recovery, hazards, damage).
#pragma once

#include "engine/access/client/fb_database.h"

// Points To at From's database with From's login and parameters: an attachment of its own.
void UpgradeCopyLogin(const FbDatabase& From, FbDatabase& To);
