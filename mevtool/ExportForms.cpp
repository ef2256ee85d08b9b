#include "mevtool/ExportForms.h"

#include "mevtool/CsvFormat.h"
#include "mevtool/JsonFormat.h"
#include "mevtool/TextFormat.h"

const std::vector<ExportForm>& ExportForms() {
    static const std::vector<ExportForm> forms = {
        {"text", WriteTextForm},
        {"csv", WriteCsvForm},
        {"json", WriteJsonForm},
    };
    return forms;
}
