#include "media/files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "media/av/errors.h"

namespace media {
namespace {

// The temporary files and directories a signal must remove. removePendingFiles() reads only these
// fixed arrays and makes only system calls, so it is safe inside a signal handler.
constexpr int pendingSlots = 8;
std::array<std::array<char, PATH_MAX>, pendingSlots> pendingPaths{};
std::array<volatile std::sig_atomic_t, pendingSlots> pendingUsed{};
std::array<volatile std::sig_atomic_t, pendingSlots> pendingDirectory{};

int registerPending(const std::string& path, bool directory) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < pendingSlots; ++i) {
        auto slot = static_cast<std::size_t>(i);
        if (pendingUsed[slot] == 0) {
            std::memcpy(pendingPaths[slot].data(), path.c_str(), path.size() + 1);
            pendingDirectory[slot] = directory ? 1 : 0;
            pendingUsed[slot] = 1;
            return i;
        }
    }
    return -1;
}

// Removes the files in a directory, then the directory, by system calls alone. Another thread may
// still be adding a file, and removing entries while listing them may skip some: the entries are
// listed and removed again until the directory itself can go (a bounded number of times).
void removeDirectoryNow(const char* path) {
    const int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    for (int pass = 0; pass < 100 && rmdir(path) != 0; ++pass) {
        lseek(dir, 0, SEEK_SET);
        alignas(dirent64) char entries[4096];
        for (ssize_t n; (n = getdents64(dir, entries, sizeof entries)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
                unlinkat(dir, entry->d_name, 0);
                at += entry->d_reclen;
            }
        }
    }
    close(dir);
}

std::string temporaryTemplate(const std::string& path) {
    std::filesystem::path name(path);
    std::filesystem::path hidden(".");
    hidden += name.filename();
    hidden += ".tmp-XXXXXX";
    return name.replace_filename(hidden).string();
}

std::string systemError(const std::string& subject) { return subject + ": " + std::strerror(errno); }

// The file that writing through `path` reaches: symbolic links followed as open() follows them,
// a relative link from its own directory. A dangling link gives the file it names, to be made.
std::string followLinks(const std::string& path) {
    constexpr int maxLinks = 40;  // as the kernel allows before ELOOP
    std::string at = path;
    for (int followed = 0; followed < maxLinks; ++followed) {
        struct stat info {};
        if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
        std::array<char, PATH_MAX> link{};
        const ssize_t size = readlink(at.c_str(), link.data(), link.size());
        if (size < 0) throw RunError(systemError(path));
        if (static_cast<std::size_t>(size) == link.size())
            throw RunError(path + ": " + std::strerror(ENAMETOOLONG));
        const std::string target(link.data(), static_cast<std::size_t>(size));
        at = target.front() == '/' ? target : (std::filesystem::path(at).parent_path() / target).string();
    }
    throw RunError(path + ": " + std::strerror(ELOOP));
}

}  // namespace

void refuseExisting(const std::string& path) { throw ExistingOutputKept(path); }

PendingPath makePending(const std::string& pattern, bool directory, const std::string& subject) {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static constexpr std::size_t suffix = 6;
    std::random_device seed;
    std::mt19937_64 pick(seed());
    PendingPath made;
    for (int attempt = 0; attempt < 100; ++attempt) {
        made.path = pattern;
        for (std::size_t i = made.path.size() - suffix; i < made.path.size(); ++i) {
            made.path[i] = letters[pick() % (sizeof letters - 1)];
        }
        made.slot = registerPending(made.path, directory);
        bool created = false;
        if (directory) {
            created = mkdir(made.path.c_str(), 0700) == 0;
        } else {
            made.fd = FileDescriptor(open(made.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            created = made.fd.fd() >= 0;
        }
        if (created) return made;
        const int error = errno;
        releasePending(made.slot);
        if (error != EEXIST) {
            errno = error;
            throw RunError(systemError(subject));
        }
    }
    throw RunError(subject + ": no free temporary name beside it");
}

void takeReplacedOwnerAndMode(int fd, const std::string& target, const std::string& subject) {
    // Owner first: a change of owner clears the set-user-ID bit.
    struct stat replaced {};
    const bool replacing = stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    if (replacing && geteuid() == 0 && fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
        throw RunError(systemError(subject));
    }
    mode_t mode = replaced.st_mode & 07777;
    if (!replacing) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) throw RunError(systemError(subject));
}

void releasePending(int slot) {
    if (slot >= 0) pendingUsed[static_cast<std::size_t>(slot)] = 0;
}

OutputFile::OutputFile(std::string path, ExistingOutput existing)
    : path_(std::move(path)), existing_(existing) {
    if (path_.empty() || path_.back() == '/') throw RunError(path_ + ": not a file name");
    target_ = followLinks(path_);
    struct stat present {};
    if (stat(target_.c_str(), &present) == 0) {
        if (existing_ == ExistingOutput::refuse) refuseExisting(path_);
        if (S_ISDIR(present.st_mode)) throw RunError(path_ + ": is a directory");
        if (!S_ISREG(present.st_mode)) {
            // A device, a pipe or a socket cannot be replaced by a file: it is written in place.
            fd_ = FileDescriptor(open(path_.c_str(), O_WRONLY | O_CLOEXEC));
            if (fd_.fd() < 0) throw RunError(systemError(path_));
            temporary_ = path_;
            inPlace_ = true;
            return;
        }
    }
    PendingPath made = makePending(temporaryTemplate(target_), false, path_);
    temporary_ = std::move(made.path);
    slot_ = made.slot;
    fd_ = std::move(made.fd);
}

OutputFile::~OutputFile() {
    if (!committed_ && !inPlace_) unlink(temporary_.c_str());
    releasePending(slot_);
}

std::string OutputFile::writePath() const {
    return inPlace_ ? path_ : "/proc/self/fd/" + std::to_string(fd_.fd());
}

void OutputFile::commit() {
    if (inPlace_) {
        if (!fd_.close()) throw RunError(systemError(path_));
        committed_ = true;
        return;
    }
    takeReplacedOwnerAndMode(fd_.fd(), target_, path_);
    if (fsync(fd_.fd()) != 0) throw RunError(systemError(path_));
    if (!fd_.close()) throw RunError(systemError(path_));
    const unsigned flags = existing_ == ExistingOutput::refuse ? RENAME_NOREPLACE : 0;
    if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), flags) != 0) {
        throw RunError(systemError(path_));
    }
    committed_ = true;
    releasePending(slot_);
    slot_ = -1;
}

void removePendingFiles() {
    for (std::size_t i = 0; i < pendingSlots; ++i) {
        if (pendingUsed[i] == 0) continue;
        if (pendingDirectory[i] != 0) {
            removeDirectoryNow(pendingPaths[i].data());
        } else {
            unlink(pendingPaths[i].data());
        }
    }
}

}  // namespace media
