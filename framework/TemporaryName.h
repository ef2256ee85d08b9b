#pragma once

#include <string>

// A name beside `path` that no other write uses: the process id tells programs apart, a
// counter the writes within one program, and `attempt` the tries of one write when a name is
// taken after all.
std::wstring TemporaryNameFor(const std::wstring& path, unsigned attempt);
