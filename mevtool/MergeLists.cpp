/*
 * Appends copies of the scripts, list by list, and throws a ToolError before the total could pass
 * 4294967295.
 */
#include "mevtool/MergeLists.h"

#include <cstdint>
#include <limits>
#include <string>

#include "mevtool/ToolError.h"

ScriptList MergeLists(const std::vector<ScriptList>& lists) {
    ScriptList merged;
    // The room left is found by subtraction, which cannot wrap because merged never exceeds the
    // limit.
    for (const ScriptList& list : lists) {
        // The file's script count is one 32-bit word.
        if (list.size() > std::numeric_limits<std::uint32_t>::max() - merged.size()) {
            throw ToolError("the merged list would hold more scripts than a .mev file can count");
        }
        merged.insert(merged.end(), list.begin(), list.end());
    }
    return merged;
}
