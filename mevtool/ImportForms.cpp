/*
 * Keeps one table, built on the first call, that pairs each format name with its reader.
 */
#include "mevtool/ImportForms.h"

#include "mevtool/CsvFormat.h"
#include "mevtool/JsonFormat.h"
#include "mevtool/TextFormat.h"
#include "mevtool/ToolFiles.h"
#include "mevtool/XnsImport.h"

const std::vector<ImportForm>& ImportForms() {
    static const std::vector<ImportForm> forms = {
        {"text", ReadTextForm},
        {"csv", ReadCsvForm},
        {"json", ReadJsonForm},
        {"xns",
         [](ByteSource& source, const std::string& fileName) {
             // ImportXns takes the contents, not a ByteSource, so the source is read whole first.
             return ImportXns(ReadWholeSource(source, fileName), fileName);
         }},
    };
    return forms;
}
