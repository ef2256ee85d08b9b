#include "mevtool/io/NumberedScripts.h"

#include "mevtool/ToolError.h"

std::vector<NumberedScript> SelectScripts(const ScriptList& scripts, std::size_t number,
                                          const std::string& fileName) {
    std::vector<NumberedScript> selected;
    if (number == 0) {
        for (std::size_t i = 0; i < scripts.size(); ++i) selected.push_back({i + 1, &scripts[i]});
        return selected;
    }
    if (number > scripts.size()) {
        throw ToolError(fileName, "there is no script " + std::to_string(number) + "; the file has " +
                                      std::to_string(scripts.size()) + (scripts.size() == 1 ? " script" : " scripts"));
    }
    selected.push_back({number, &scripts[number - 1]});
    return selected;
}
