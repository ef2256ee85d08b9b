#pragma once

// The diagnostic build's watcher of the dialog (cmake -DPELAGON_DIAGNOSTICS=ON): it stamps the
// steps of each stop and times the recording's mouse hook, and writes both to %TEMP% for the
// benchmark (StopLog, HookTiming). The program puts it in place at start-up; the product has
// none of diagnostics/.
#include "ui/ActivityWatcher.h"

namespace diagnostics {

ActivityWatcher& Watcher();

}  // namespace diagnostics
