#include "cli/tune/page_opener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "cli/messages.h"

extern char** environ;

namespace cli {
namespace {

constexpr const char* noBrowser = "; open the address above in a browser";

// The directory for the file: the user's own runtime directory where there is one.
std::string fileDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') return runtime;
    return std::filesystem::temp_directory_path().string();
}

// The page that sends the browser on to `url`, whose characters need no escaping (the server's
// address, a path and a token in hexadecimal digits).
std::string redirectPage(const std::string& url) {
    return "<!DOCTYPE html>\n<meta charset=\"utf-8\">\n<title>flimmers tune</title>\n"
           "<meta http-equiv=\"refresh\" content=\"0; url=" +
           url + "\">\n<a href=\"" + url + "\">flimmers tune</a>\n";
}

// Writes the page into a new file that only this user can read; returns its path, or "" with a
// warning.
std::string writeRedirect(const std::string& url) {
    std::string pattern = fileDirectory() + "/flimmers-tune-XXXXXX.html";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemps(name.data(), 5);
    if (fd < 0) {
        warn("cannot write the page's address for the browser" + std::string(noBrowser));
        return "";
    }
    const std::string page = redirectPage(url);
    const bool written = write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
    close(fd);
    if (!written) {
        unlink(name.data());
        warn("cannot write the page's address for the browser" + std::string(noBrowser));
        return "";
    }
    return name.data();
}

}  // namespace

PageOpener::PageOpener(const std::string& url) : path_(writeRedirect(url)) {
    if (path_.empty()) return;
    pid_t pid = 0;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), path_.data(), nullptr};
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        warn("cannot start xdg-open" + std::string(noBrowser));
        return;
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            warn("xdg-open found no browser" + std::string(noBrowser));
    }).detach();
}

PageOpener::~PageOpener() {
    if (!path_.empty()) unlink(path_.c_str());
}

}  // namespace cli
