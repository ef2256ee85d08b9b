/*
 * Gives the tests a scratch folder that lives as long as its TempFolder object, byte-exact file
 * reading and writing, and runs of the tool inside the test process with both outputs caught in
 * strings. A test can write its inputs into the folder, put the folder's path into the arguments
 * with InFolder, run the tool and read its files back. The folder object has to stay in scope
 * until the last of these steps, since its destructor deletes the files.
 */
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mevtool/MevTool.h"

// Files and command runs for the tests of mevtool.

// A fresh folder under the system's temporary folder, removed with what it holds.
class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp overwrites the six X characters in place, so it needs a writable string of its
        // own. m_path is set only on success, and an empty m_path tells the destructor that there
        // is nothing to remove.
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/mevtool-test-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TempFolder() {
        if (!m_path.empty()) {
            const std::string command = "rm -rf '" + m_path + "'";
            [[maybe_unused]] const int ignored = std::system(command.c_str());
        }
    }
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // The names in the folder, so a test sees that no temporary file was left.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        if (DIR* dir = opendir(m_path.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.insert(name);
            }
            closedir(dir);
        }
        return names;
    }

private:
    std::string m_path;
};

// `text` with each "{dir}" standing for the folder's path.
inline std::string InFolder(std::string text, const TempFolder& folder) {
    for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at)) {
        text.replace(at, 5, folder.Path());
    }
    return text;
}

inline void WriteFileText(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// An empty optional means the file could not be opened, which keeps a missing file apart from an
// empty one, read as an empty string.
inline std::optional<std::string> ReadFileText(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::string bytes;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
    return bytes;
}

inline std::string AsText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

inline ToolRun RunTool(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunMevTool(arguments, out, err);
    return {status, out.str(), err.str()};
}

// A run with `in` as standard input, and standard output a terminal when `terminal`.
inline ToolRun RunToolWith(const std::vector<std::string>& arguments, const std::string& in, bool terminal) {
    std::FILE* input = std::tmpfile();
    if (input == nullptr) return {-1, "", "no temporary file for standard input"};
    std::fwrite(in.data(), 1, in.size(), input);
    // Writing leaves the position at the end of the file, so without the rewind the tool would
    // find its input already used up.
    std::rewind(input);
    std::ostringstream out;
    std::ostringstream err;
    StandardStreams streams{input, out, err, terminal, nullptr, nullptr, false, nullptr, nullptr};
    const int status = RunMevTool(arguments, streams);
    // Closing also deletes the temporary file, so it has to wait until the tool has finished
    // reading.
    std::fclose(input);
    return {status, out.str(), err.str()};
}
