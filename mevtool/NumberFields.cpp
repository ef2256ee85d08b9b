#include "mevtool/NumberFields.h"

#include <charconv>

#include "mevtool/ActionNames.h"

namespace {

template <typename Number>
std::optional<Number> ParseWhole(std::string_view field) {
    Number value{};
    const char* end = field.data() + field.size();
    const auto [ptr, error] = std::from_chars(field.data(), end, value);
    if (error != std::errc() || ptr != end || field.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::int32_t> ParseInt32(std::string_view field) { return ParseWhole<std::int32_t>(field); }

std::optional<std::uint64_t> ParseScriptNumber(std::string_view field) {
    const std::optional<std::uint64_t> number = ParseWhole<std::uint64_t>(field);
    if (!number || *number == 0) return std::nullopt;
    return number;
}

std::optional<std::int32_t> ParseAction(std::string_view field) {
    if (const std::optional<std::int32_t> named = ActionFromName(field)) return named;
    return ParseInt32(field);
}
