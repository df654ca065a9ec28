// An output file written under a temporary name beside its final one (".NAME.tmp-XXXXXX" in the
// same directory) and renamed into place by commit(), so a failed or interrupted run never leaves
// a partial file where the output belongs, and an existing file stays as it was. A symbolic link
// is written through: the file it leads to is replaced, the link kept. An output that exists and
// is no regular file (a device such as /dev/null, a named pipe) is written in place.
#pragma once

#include <string>

#include "media/files/file_descriptor.h"

namespace media {

// What an output does to a file already at its name.
enum class ExistingOutput { replace, refuse };

// Throws ExistingOutputKept for `path`: ExistingOutput::refuse meeting a file.
[[noreturn]] void refuseExisting(const std::string& path);

class OutputFile {
public:
    // Creates the temporary file, or opens a device or pipe for writing. Throws RunError
    // "<path>: <system error>", e.g. for a missing directory, and for a directory; with
    // ExistingOutput::refuse also for any file already at `path`.
    explicit OutputFile(std::string path, ExistingOutput existing = ExistingOutput::replace);
    // Removes the temporary file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return path_; }
    // Where the writing goes: the temporary file, or the device or pipe itself.
    const std::string& temporaryPath() const { return temporary_; }
    int fd() const { return fd_.fd(); }
    // The name under which a writer that opens its file by name (FFmpeg's avio_open) should open
    // it: for a temporary file, this process's descriptor of it in /proc. Opened so, a temporary
    // file that an interrupt has just removed, while another thread goes on, is not made again.
    std::string writePath() const;

    // Flushes the file to disk and renames it to its final name. It takes the permissions (and,
    // for root, the owner) of the file it replaces, or those a new file gets (0666 less the
    // umask). Throws RunError on failure, leaving the final name alone; with
    // ExistingOutput::refuse also when a file has appeared there meanwhile. A device or pipe is
    // only closed.
    void commit();

private:
    std::string path_;
    std::string target_;  // path_ with its symbolic links followed: the file to replace
    std::string temporary_;
    ExistingOutput existing_;
    FileDescriptor fd_;
    int slot_ = -1;
    bool committed_ = false;
    bool inPlace_ = false;  // a device or pipe, never removed or renamed
};

// A temporary file or directory of the run, which a signal must remove (a directory with the
// files in it): a fresh name made from `pattern` (ending in "XXXXXX") is kept for the signal
// handler before the file or directory is made, so that a signal at any moment finds whatever of
// it exists. Returns the name; `slot` gets the slot for releasePending() (-1 when the path is too
// long to keep, and a signal then leaves it) and `fd` the file opened for writing (none for a
// directory). Throws RunError naming `subject` when it cannot be made.
struct PendingPath {
    std::string path;
    int slot = -1;
    FileDescriptor fd;
};
PendingPath makePending(const std::string& pattern, bool directory, const std::string& subject);
// Gives the file open at `fd`, which is to replace `target`, what a file written by the shell
// would have: the owner (when run as root) and permissions of the regular file at `target`, or the
// umask's permissions when there is none. Throws RunError naming `subject`.
void takeReplacedOwnerAndMode(int fd, const std::string& target, const std::string& subject);
// Forgets the path in `slot` (nothing for -1): a signal no longer removes it.
void releasePending(int slot);

// Removes every temporary file and directory not yet committed, by system calls alone: safe in a
// signal handler, which is where it is for.
void removePendingFiles();

}  // namespace media
