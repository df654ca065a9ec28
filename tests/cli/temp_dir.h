// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli_test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "flimmers-cli-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::string str() const { return path_.string(); }

    // Names of the directory's entries, hidden ones included.
    std::vector<std::string> entries() const { return entriesOf("."); }
    // The same for a directory inside it.
    std::vector<std::string> entriesOf(const std::string& sub) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_ / sub))
            names.push_back(entry.path().filename());
        return names;
    }

private:
    std::filesystem::path path_;
};

// Whether the directory, or one inside it, holds a file that flimmers writes an output under
// (".NAME.tmp-XXXXXX").
inline bool holdsTemporaryOutputs(const TempDir& dir) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.str())) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) return true;
    }
    return false;
}

// The text with each "@" replaced by the directory followed by '/'.
inline std::string inDir(const TempDir& dir, std::string text) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, dir.str() + "/");
    }
    return text;
}

// The whole file; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace cli_test
