// Opens the tune page in the user's default browser without putting its token on any command
// line, which every local user can read: xdg-open is given a file that only this user can read,
// which sends the browser on to the page's address. The file goes when the opener does.
#pragma once

#include <string>

namespace cli {

class PageOpener {
public:
    // Writes the file (in XDG_RUNTIME_DIR, else the temporary directory) and starts xdg-open on it
    // without waiting; what fails is a warning, the page being served all the same.
    explicit PageOpener(const std::string& url);
    ~PageOpener();
    PageOpener(const PageOpener&) = delete;
    PageOpener& operator=(const PageOpener&) = delete;

private:
    std::string path_;  // empty when no file was written
};

}  // namespace cli
