// Names the upgrade borrows for a moment in the target: a column or domain is rebuilt on the
// scratch name and renamed, and a run that stopped half-way is recognised by it.
#pragma once

// The column a rebuild copies the rows into, and the domain a domain rebuild makes first.
inline constexpr const char* kScratchColumn = "IBCTEMP";
// The domain a domain's check or default is built on before it is copied over (servers
// before ODS 12).
inline constexpr const char* kScratchDomain = "IBC$TEMP";
// The domain a column's default is built on before it is copied over (the same servers).
inline constexpr const char* kScratchDefaultDomain = "IBCXXX";
