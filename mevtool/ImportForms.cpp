#include "mevtool/ImportForms.h"

#include "mevtool/CsvFormat.h"
#include "mevtool/JsonFormat.h"
#include "mevtool/TextFormat.h"

const std::vector<ImportForm>& ImportForms() {
    static const std::vector<ImportForm> forms = {
        {"text", ReadTextForm},
        {"csv", ReadCsvForm},
        {"json", ReadJsonForm},
    };
    return forms;
}
