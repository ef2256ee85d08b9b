#include "mevtool/options/OptionNumbers.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "mevtool/ToolError.h"

namespace {

constexpr std::size_t kMaxSpeedDecimals = 6;
const char kSpeedRule[] = "the speed is a decimal number from 0.1 to 100";

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

[[noreturn]] void BadSpeed(const std::string& text, const std::string& what) {
    throw ToolError("--speed: " + Quoted(text) + " " + what);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::optional<std::int64_t> ReadDecimalWhole(std::string_view text, std::int64_t lowest, std::int64_t highest) {
    const std::string_view digits = !text.empty() && text.front() == '-' && lowest < 0 ? text.substr(1) : text;
    if (digits.empty() || !AllDigits(digits)) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

std::int64_t WholeOption(const std::string& option, const std::string& text, std::int64_t lowest,
                         std::int64_t highest) {
    const std::optional<std::int64_t> value = ReadDecimalWhole(text, lowest, highest);
    if (!value) {
        throw ToolError(option + ": " + Quoted(text) + " is not a whole number from " + std::to_string(lowest) +
                        " to " + std::to_string(highest));
    }
    return *value;
}

std::uint32_t ScriptNumberOption(const std::string& text) {
    if (ReadDecimalWhole(text, 0, 0) == std::optional<std::int64_t>(0)) {
        throw ToolError("--script: " + Quoted(text) + " is not a whole number from 1 to " +
                        std::to_string(kHighestScriptNumber) + " (script numbers count from 1)");
    }
    return static_cast<std::uint32_t>(WholeOption("--script", text, 1, kHighestScriptNumber));
}

SpeedFactor ParseSpeed(const std::string& text) {
    const std::string lower = Lower(text);
    const std::string unsignedPart = !lower.empty() && (lower[0] == '-' || lower[0] == '+') ? lower.substr(1) : lower;
    if (unsignedPart == "nan") BadSpeed(text, std::string("is not a number; ") + kSpeedRule);
    if (unsignedPart == "inf" || unsignedPart == "infinity") BadSpeed(text, std::string("is infinite; ") + kSpeedRule);

    const bool negative = !text.empty() && text[0] == '-';
    const std::string number = negative ? text.substr(1) : text;
    const std::size_t point = number.find('.');
    const std::string whole = number.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : number.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || !AllDigits(whole) || !AllDigits(fraction) ||
        (point != std::string::npos && fraction.empty())) {
        BadSpeed(text, "is not a decimal number from 0.1 to 100");
    }
    const std::string digits = whole + fraction;
    const std::size_t firstSignificant = digits.find_first_not_of('0');
    if (firstSignificant == std::string::npos) BadSpeed(text, std::string("is zero; ") + kSpeedRule);
    if (negative) BadSpeed(text, std::string("is negative; ") + kSpeedRule);
    if (fraction.size() > kMaxSpeedDecimals) BadSpeed(text, std::string("has more than six decimals; ") + kSpeedRule);
    // Past twelve significant digits the fraction is far outside the range; reading them
    // could overflow.
    if (digits.size() - firstSignificant > 12) BadSpeed(text, "is not a decimal number from 0.1 to 100");

    SpeedFactor speed{0, 1};
    for (std::size_t i = 0; i < fraction.size(); ++i) speed.denominator *= 10;
    std::from_chars(digits.data() + firstSignificant, digits.data() + digits.size(), speed.numerator);
    // 0.1 <= num/den <= 100
    if (speed.numerator * 10 < speed.denominator || speed.numerator > 100 * speed.denominator) {
        BadSpeed(text, "is not a decimal number from 0.1 to 100");
    }
    return speed;
}
