#include "mevtool/io/ScriptReservation.h"

void StartScript(ScriptList& scripts) {
    std::size_t expected = 0;
    if (!scripts.empty()) {
        MouseScript& previous = scripts.back();
        if (previous.capacity() - previous.size() > previous.size() / 2) previous.shrink_to_fit();
        expected = previous.size();
    }
    scripts.emplace_back();
    scripts.back().reserve(expected);
}
