#include "mevtool/TextFormat.h"

#include "mevtool/ActionNames.h"
#include "mevtool/TextWriter.h"

bool WriteTextForm(const std::vector<NumberedScript>& scripts, ByteSink& sink) {
    TextWriter writer(sink);
    for (const NumberedScript& script : scripts) {
        writer.Append("script ");
        writer.AppendNumber(static_cast<std::uint64_t>(script.number));
        writer.Append('\n');
        for (const MouseEvent& event : *script.events) {
            writer.AppendNumber(static_cast<std::int64_t>(event.time));
            writer.Append(' ');
            writer.AppendNumber(static_cast<std::int64_t>(event.x));
            writer.Append(' ');
            writer.AppendNumber(static_cast<std::int64_t>(event.y));
            writer.Append(' ');
            const std::string_view name = ActionName(event.action);
            if (name.empty()) {
                writer.AppendNumber(static_cast<std::int64_t>(event.action));
            } else {
                writer.Append(name);
            }
            writer.Append('\n');
        }
    }
    return writer.Finish();
}
