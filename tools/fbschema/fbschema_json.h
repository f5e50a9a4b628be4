// The plan of an upgrade, and after apply the outcome of each statement, as one JSON document.
//
// {
//   "statements": 12,                      statements that change the target
//   "changes": [                           one per object difference, in running order
//     {"object": "COLUMN T.C",
//      "key": {"type": "COLUMN", "name": "C", "parent": "T" | null},
//      "action": "alter",                  create, alter, drop, rebuild, description, ...
//      "hazards": [ ...the hazards of this object... ],
//      "statements": [{"index": 7,         place in the script's list of statements
//                      "sql": "ALTER TABLE ...",
//                      "status": "done" | "failed" | "not run",   (apply only)
//                      "seconds": 0.012, "error": "..."}]}        (apply only)
//   ],
//   "hazards": [{"kind": "lossy", "object": "COLUMN T.C", "rows": 3 | null,
//                "detail": "...", "needs": "--allow-drop" | "--allow-lossy" | "refused" | null}],
//   "not_carried": ["master: ..."],
//   "outcome": "converged" | ... , "exit": 0    (apply only)
// }
#pragma once

#include <string>

class TSchemaUpgrade;
class FbsConsole;

// The document for Op after Compare, or after Execute when Exit is 0 or more (the exit status
// the command returns); texts pass Console's redaction (a password never shows).
std::string FbsPlanJson(TSchemaUpgrade& Op, const FbsConsole& Console, int Exit = -1);
