#include "mevtool/io/EventFields.h"

#include "mevtool/io/TextWriter.h"

const char* const kExpectedEventField[kEventFieldCount] = {
    "expected a time in ms, a whole number from -2147483648 to 2147483647",
    "expected x, a whole number from -2147483648 to 2147483647",
    "expected y, a whole number from -2147483648 to 2147483647",
    ("expected an action: move, left-down, left-up, right-down, right-up or a whole number from "
     "-2147483648 to 2147483647"),
};

void WriteEventFields(TextWriter& writer, const MouseEvent& event, char separator) {
    writer.AppendNumber(static_cast<std::int64_t>(event.time));
    writer.Append(separator);
    writer.AppendNumber(static_cast<std::int64_t>(event.x));
    writer.Append(separator);
    writer.AppendNumber(static_cast<std::int64_t>(event.y));
    writer.Append(separator);
    const std::string_view name = ActionName(event.action);
    if (name.empty()) {
        writer.AppendNumber(static_cast<std::int64_t>(event.action));
    } else {
        writer.Append(name);
    }
}
