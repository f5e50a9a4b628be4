// Decoding of a trigger's type number (RDB$TRIGGER_TYPE), shared by the catalog reading and
// the script reading.
#pragma once

#include <cstdint>

// Time and event of a trigger with a single event, as the trigger kind keeps them.
struct TTriggerTimeEvent {
  std::uint8_t Time = 0;   // 1 before, 2 after
  std::uint8_t Event = 0;  // 2 insert, 4 update, 8 delete
};

// The time and event of types 1 to 6 (BEFORE/AFTER INSERT, UPDATE, DELETE); both 0 for every
// other type: several events, database and DDL triggers.
TTriggerTimeEvent SingleEventTrigger(std::int64_t TriggerType);
