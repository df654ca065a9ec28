/*
 * Writes an output so that its final name changes only once the content is complete. The
 * constructor creates a temporary file and enters its path in a fixed table; commit() sets the
 * permissions, syncs, closes and renames it, and the destructor removes it if that did not happen.
 * The signal handler works from the same table, which is why a path stays in it until the file is
 * renamed or removed. Devices and pipes skip the table and the rename.
 */
#include "media/output_file.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "media/errors.h"

namespace media {
namespace {

// The temporary files a signal must remove. The handler reads only these fixed arrays, so it
// needs nothing that is unsafe inside a signal handler.
constexpr int pendingSlots = 8;
std::array<std::array<char, PATH_MAX>, pendingSlots> pendingPaths{};
std::array<volatile std::sig_atomic_t, pendingSlots> pendingUsed{};

int registerPending(const std::string& path) {
    // The slot must also hold the terminating zero. A path that is too long, or one that finds all
    // slots taken, gets -1, and a signal then leaves its file behind.
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < pendingSlots; ++i) {
        auto slot = static_cast<std::size_t>(i);
        if (pendingUsed[slot] == 0) {
            std::memcpy(pendingPaths[slot].data(), path.c_str(), path.size() + 1);
            // Set after the copy, because the handler takes a set flag to mean that the path is
            // whole.
            pendingUsed[slot] = 1;
            return i;
        }
    }
    return -1;
}

void releasePending(int slot) {
    if (slot >= 0) pendingUsed[static_cast<std::size_t>(slot)] = 0;
}

extern "C" void removePendingAndExit(int signal) {
    for (std::size_t i = 0; i < pendingSlots; ++i) {
        if (pendingUsed[i] != 0) unlink(pendingPaths[i].data());
    }
    constexpr char message[] = "flimmers: interrupted\n";
    const ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    static_cast<void>(ignored);
    // _exit() runs no destructors or exit handlers, which could not be run from inside a signal
    // handler.
    _exit(128 + signal);
}

// "out/clip.mp4" becomes "out/.clip.mp4.tmp-XXXXXX". Staying in the same directory keeps both
// names on one file system, which rename() needs.
std::string temporaryTemplate(const std::string& path) {
    std::filesystem::path name(path);
    std::filesystem::path hidden(".");
    hidden += name.filename();
    hidden += ".tmp-XXXXXX";
    return name.replace_filename(hidden).string();
}

std::string systemError(const std::string& subject) { return subject + ": " + std::strerror(errno); }

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    if (path_.empty() || path_.back() == '/') throw RunError(path_ + ": not a file name");
    struct stat existing {};
    if (stat(path_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode)) throw RunError(path_ + ": is a directory");
        // A device, a pipe or a socket cannot be replaced by a file: it is written in place.
        fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) throw RunError(systemError(path_));
        temporary_ = path_;
        inPlace_ = true;
        return;
    }
    std::string name = temporaryTemplate(path_);
    // mkstemp() writes the name it chose over the X's, so it needs a writable copy ending in zero.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    fd_ = mkstemp(buffer.data());
    if (fd_ < 0) throw RunError(systemError(path_));
    temporary_ = buffer.data();
    slot_ = registerPending(temporary_);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) close(fd_);
    if (!committed_ && !inPlace_) unlink(temporary_.c_str());
    releasePending(slot_);
}

void OutputFile::commit() {
    if (inPlace_) {
        const int fd = fd_;
        // Cleared before close(), so that the destructor does not close the descriptor again when
        // close() fails.
        fd_ = -1;
        if (close(fd) != 0) throw RunError(systemError(path_));
        committed_ = true;
        return;
    }
    // The umask can be read only by setting it, so the second call puts it back. mkstemp() made
    // the file private to its owner; with a umask of 022 it becomes 0644.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd_, 0666 & ~mask) != 0 || fsync(fd_) != 0) throw RunError(systemError(path_));
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) throw RunError(systemError(path_));
    if (rename(temporary_.c_str(), path_.c_str()) != 0) throw RunError(systemError(path_));
    committed_ = true;
    // Released only after the rename: a signal in between merely tries to unlink a name that is
    // gone.
    releasePending(slot_);
    slot_ = -1;
}

void installInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = removePendingAndExit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace media
