/*
 * Keeps one table, built on the first call, that pairs each format name with its writer.
 */
#include "mevtool/ExportForms.h"

#include <cstdint>

#include "mevtool/CsvFormat.h"
#include "mevtool/JsonFormat.h"
#include "mevtool/TextFormat.h"
#include "mevtool/XdotoolExport.h"

const std::vector<ExportForm>& ExportForms() {
    static const std::vector<ExportForm> forms = {
        {"text", WriteTextForm},
        {"csv", WriteCsvForm},
        {"json", WriteJsonForm},
        {"xdotool",
         [](const std::vector<NumberedScript>& scripts, ByteSink& sink) {
             // ExportXdotool returns its whole text at once, so it is all in memory before the
             // single Write.
             const std::string text = ExportXdotool(scripts);
             return sink.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
         }},
    };
    return forms;
}
