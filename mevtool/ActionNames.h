#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The names the text, CSV and JSON forms give the five actions playback knows:
// move, left-down, left-up, right-down, right-up. Other values are written as numbers.

// The name of the commonest action, for readers that try it before the others.
constexpr std::string_view kMoveName = "move";

// The name of `action`, or empty when it has none.
std::string_view ActionName(std::int32_t action);

// The action a name stands for, or nothing when it is not one of the five.
std::optional<std::int32_t> ActionFromName(std::string_view name);

// The action whose name begins at `p`, and the name's length; nothing when none of the
// five begins there. What follows the name is the caller's to check (no name begins
// another).
std::optional<std::int32_t> ActionNamedAt(const char* p, const char* end, std::size_t& length);
