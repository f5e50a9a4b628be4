// Text helpers of the upgrade: what it reports goes on one line.
#pragma once

#include <string>

// Server status texts come one item a line: the text on one line, items joined with "; ".
std::string UpgradeOneLine(const std::string& Text);
