// An output file written under a temporary name beside its final one (".NAME.tmp-XXXXXX" in the
// same directory) and renamed into place by commit(), so a failed or interrupted run never leaves
// a partial file where the output belongs, and an existing file stays as it was. An output that
// exists and is no regular file (a device such as /dev/null, a named pipe) is written in place.
#pragma once

#include <string>

namespace media {

class OutputFile {
public:
    // Creates the temporary file, or opens a device or pipe for writing. Throws RunError
    // "<path>: <system error>", e.g. for a missing directory, and for a directory.
    explicit OutputFile(std::string path);
    // Removes the temporary file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return path_; }
    // Where the writing goes: the temporary file, or the device or pipe itself.
    const std::string& temporaryPath() const { return temporary_; }
    int fd() const { return fd_; }

    // Flushes the file to disk, gives it the permissions a new file gets (0666 less the umask)
    // and renames it to its final name. Throws RunError on failure, leaving the final name alone.
    // A device or pipe is only closed.
    void commit();

private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    int slot_ = -1;
    bool committed_ = false;
    bool inPlace_ = false;  // a device or pipe, never removed or renamed
};

// A temporary directory of the run, which a signal must remove with the files in it; returns a
// slot for releasePending(), or -1 when the path is too long to keep (a signal then leaves it).
int registerPendingDirectory(const std::string& path);
// Forgets the path in `slot` (nothing for -1): a signal no longer removes it.
void releasePending(int slot);

// SIGINT and SIGTERM remove every temporary file not yet committed and end the process with
// status 128 + the signal (130 for SIGINT). SIGPIPE is ignored, so writing to a closed pipe is an
// ordinary write error.
void installInterruptCleanup();

}  // namespace media
