// Objects an upgrade leaves alone: name patterns to exclude or include, kinds to skip. Applied
// to both catalogs before they are compared, so a left-out object is neither created, altered
// nor dropped, and the check after the run does not count it as a difference.
#pragma once

#include <string>
#include <vector>

class TObjs;

struct TUpgradeFilter {
  // "PATTERN" or "kind:PATTERN" (table, view, procedure, function, trigger, domain,
  // generator/sequence, exception, index, role, package, constraint). A pattern with % is SQL
  // LIKE (_ one character, \ escapes), else * and ? are wildcards; letter case does not count.
  std::vector<std::string> Exclude;
  std::vector<std::string> Include;  // non-empty: only what one of these names
  bool SkipGrants = false;
  bool SkipDescriptions = false;

  bool Empty() const {
    return Exclude.empty() && Include.empty() && !SkipGrants && !SkipDescriptions;
  }
  // One line saying what is wrong with a pattern; empty when every pattern is sound.
  std::string Check() const;
};

// True when Name matches Pattern (kind prefix not included) as the filter reads patterns.
bool UpgradeNameMatches(const std::string& Pattern, const std::string& Name);

// Removes what the filter leaves out from both catalogs, with what hangs on it (a table's
// indexes, constraints, triggers and grants). Refused gets one line for each object kept that
// depends on one left out which differs between the two sides: the change cannot be made
// while the object it needs is left alone.
void UpgradeApplyFilter(const TUpgradeFilter& Filter, TObjs& Master, TObjs& Target,
                        std::vector<std::string>& Refused);
