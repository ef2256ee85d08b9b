#pragma once

#include <stdexcept>
#include <string>

// A failure the user has to mend: bad usage, unreadable or malformed input, a failed write.
// The command reports its message on standard error and exits with status 2.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
