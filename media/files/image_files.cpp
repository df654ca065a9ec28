/*
 * Lets the image muxer write numbered files into a temporary directory and then moves them to
 * their final names. The constructor makes that directory and derives the pattern to write to;
 * commit() must run after the last file is written, since it handles just the files it finds
 * there. Until it succeeds, the destructor deletes the directory with whatever is in it.
 */
#include "media/files/image_files.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/av/errors.h"
#include "media/files/file_descriptor.h"
#include "media/files/output_file.h"

namespace media {

namespace fs = std::filesystem;

bool isImageMuxer(const AVOutputFormat& format) { return std::strcmp(format.name, "image2") == 0; }

bool namesImageSequence(const AVOutputFormat& format, const std::string& path) {
    return isImageMuxer(format) && av_filename_number_test(path.c_str()) != 0;
}

ImageSequenceFiles::ImageSequenceFiles(std::string pattern, ExistingOutput existing)
    : pattern_(std::move(pattern)), existing_(existing) {
    const fs::path name(pattern_);
    // The muxer numbers the whole path, so no '%' may stand outside the file name.
    if (name.parent_path().string().find('%') != std::string::npos) {
        throw FrameNumberInDirectory(pattern_);
    }
    // Lying in the target's own parent directory keeps the temporary directory on the same file
    // system, which rename needs. For "out/%04d.png" it is "out/.frames.tmp-" and six random
    // characters.
    PendingPath made = makePending((name.parent_path() / ".frames.tmp-XXXXXX").string(), true, pattern_);
    directory_ = std::move(made.path);
    slot_ = made.slot;
    temporaryPattern_ = (fs::path(directory_) / name.filename()).string();
}

ImageSequenceFiles::~ImageSequenceFiles() {
    if (!committed_) {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }
    // Released after the removal, so a signal arriving in between still finds the path.
    releasePending(slot_);
}

void ImageSequenceFiles::commit() {
    const fs::path target = fs::path(pattern_).parent_path();
    std::vector<fs::path> files;
    // The names are collected before anything is moved, since renaming entries during a directory
    // iteration could disturb it.
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_)) files.push_back(entry.path());
    for (const fs::path& file : files) {
        FileDescriptor placing(open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (placing.fd() < 0) throw RunError(file.filename().string() + ": " + std::strerror(errno));
        const fs::path placed = target / file.filename();
        // Permissions are taken from the file about to be replaced, so this has to come before the
        // rename.
        takeReplacedOwnerAndMode(placing.fd(), placed.string(), placed.string());
        const int flushed = fsync(placing.fd());
        // close() comes first in the condition so that it runs even when the flush failed.
        if (!placing.close() || flushed != 0)
            throw RunError(file.filename().string() + ": " + std::strerror(errno));
    }
    if (existing_ == ExistingOutput::refuse) {
        for (const fs::path& file : files) {
            const fs::path placed = target / file.filename();
            // symlink_status does not follow links, so a dangling link at the name counts as an
            // existing file too.
            if (fs::exists(fs::symlink_status(placed))) refuseExisting(placed.string());
        }
    }
    for (const fs::path& file : files) {
        const fs::path placed = target / file.filename();
        if (rename(file.c_str(), placed.c_str()) != 0)
            throw RunError(placed.string() + ": " + std::strerror(errno));
    }
    // rmdir removes only an empty directory, so it fails if a file was added after the listing;
    // committed_ then stays false.
    if (rmdir(directory_.c_str()) != 0) throw RunError(directory_ + ": " + std::strerror(errno));
    committed_ = true;
}

}  // namespace media
