/*
 * Turns an upgrade's result into text and into a program exit status. Hazard kinds and refusals
 * map to fixed short words, and each hazard becomes one report line. A list of refused hazards is
 * reduced to one refusal reason, where damage outranks record-format limits. UpgradeExit folds
 * each outcome into the status a caller acts on.
 */
#include "engine/upgrade/upgrade_result.h"

std::string UpgradeHazardKindText(TUpgradeHazardKind Kind) {
  switch (Kind) {
    case TUpgradeHazardKind::DataRemoved:
      return "data removed";
    case TUpgradeHazardKind::Lossy:
      return "lossy";
    case TUpgradeHazardKind::NotNull:
      return "not null";
    case TUpgradeHazardKind::Violation:
      return "violation";
    case TUpgradeHazardKind::Rebuild:
      return "rebuild";
    case TUpgradeHazardKind::LogicDiffers:
      return "logic differs";
    case TUpgradeHazardKind::Damaged:
      return "damaged";
  }
  // A value outside the listed kinds falls through to an empty string.
  return "";
}

std::string UpgradeHazardLine(const TUpgradeHazard& H) {
  std::string line = UpgradeHazardKindText(H.Kind) + ": " + H.Object;
  // Any negative count leaves the row part out. For example, Lossy on "COLUMN T.C" with Rows 3
  // gives "lossy: COLUMN T.C (3 row(s))".
  if (H.Rows >= 0) line += " (" + std::to_string(H.Rows) + " row(s))";
  if (!H.Detail.empty()) line += ": " + H.Detail;
  return line;
}

TUpgradeRefusal UpgradeHazardsRefusal(const std::vector<TUpgradeHazard>& Refused) {
  if (Refused.empty()) return TUpgradeRefusal::None;
  bool formats = true;
  for (const auto& h : Refused) {
    // A damaged hazard decides at once, wherever it stands in the list.
    if (h.Kind == TUpgradeHazardKind::Damaged) return TUpgradeRefusal::Damaged;
    // Formats.Now stays -1 except on record-format hazards. RecordFormats is therefore chosen only
    // when every refused hazard carries formats; one other hazard gives Hazards.
    formats = formats && h.Formats.Now >= 0;
  }
  return formats ? TUpgradeRefusal::RecordFormats : TUpgradeRefusal::Hazards;
}

std::string UpgradeRefusalText(TUpgradeRefusal Refusal) {
  switch (Refusal) {
    case TUpgradeRefusal::None:
      // None has no text and returns the empty string below.
      break;
    case TUpgradeRefusal::Hazards:
      return "hazards";
    case TUpgradeRefusal::Lock:
      return "lock";
    case TUpgradeRefusal::InUse:
      return "in use";
    case TUpgradeRefusal::ReadOnly:
      return "read-only";
    case TUpgradeRefusal::Damaged:
      return "damaged";
    case TUpgradeRefusal::RecordFormats:
      return "record formats";
    case TUpgradeRefusal::ScratchColumn:
      return "scratch column";
    case TUpgradeRefusal::Filter:
      return "filter";
  }
  return "";
}

TUpgradeExit UpgradeExit(const TUpgradeResult& R) {
  switch (R.Outcome) {
    case TUpgradeOutcome::NothingToDo:
    case TUpgradeOutcome::Converged:
      return TUpgradeExit::Match;
    case TUpgradeOutcome::Failed:
      // With no failed statement, only remaining differences made it fail, so the status is
      // Differs.
      return R.Failures.empty() ? TUpgradeExit::Differs : TUpgradeExit::StatementFailed;
    case TUpgradeOutcome::Refused:
      return TUpgradeExit::Refused;
    case TUpgradeOutcome::Interrupted:
      return TUpgradeExit::Interrupted;
    case TUpgradeOutcome::NotRun:
    // An upgrade that never ran counts as an error too.
    case TUpgradeOutcome::Error:
      break;
  }
  return TUpgradeExit::Error;
}
