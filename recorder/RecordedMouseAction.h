#pragma once

#include <cstdint>
#include <optional>

// The action to record for a mouse hook call, or nothing when the call records no
// event (not HC_ACTION, no hook data, or a message other than the five recorded).
std::optional<std::int32_t> RecordedMouseAction(int nCode, std::uintptr_t message, bool hasData);
