// How the upgrade reads a statement of its script: whether it changes the target, and the
// object it names.
#pragma once

#include <string>

class TStatement;

// Statements that change the target (not the script's header: comments, SET, CONNECT).
bool UpgradeIsChange(const TStatement& S);
// The same, under the name callers outside the engine use.
bool UpgradeIsChangeStatement(const TStatement& S);
// "TABLE T", "COLUMN T.C", ... as the summary names a statement's object; empty for none.
std::string UpgradeObjectName(const TStatement& S);
// The first line of a statement that holds text, on one line and shortened to 80 characters:
// how progress and logs name a statement.
std::string UpgradeStatementHead(const TStatement& S);
