/*
 * Maps trigger types 1 to 6 to time and event through a fixed table.
 */
#include "engine/model/trigger_type.h"

TTriggerTimeEvent SingleEventTrigger(std::int64_t TriggerType) {
  static const TTriggerTimeEvent kSingle[] = {{1, 2}, {2, 2}, {1, 4}, {2, 4}, {1, 8}, {2, 8}};
  if (TriggerType < 1 || TriggerType > 6) return {};
  return kSingle[TriggerType - 1];
}
