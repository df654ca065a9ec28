// Outputs that are image files, written by FFmpeg's image muxer: a sequence of one file per frame
// ("out/%04d.png": a frame number in the file name, the input's index of the frame), or a single
// image. A sequence is written into a hidden temporary directory beside its files and moved into
// place by commit(), so a failed or interrupted run leaves no file of it behind, and every file
// that existed stays as it was until its new version is complete.
#pragma once

#include <string>

#include "media/files/output_file.h"

struct AVOutputFormat;

namespace media {

// Whether the format is FFmpeg's image muxer, which writes image files.
bool isImageMuxer(const AVOutputFormat& format);
// Whether `path`, written in `format`, is an image sequence: image files with a frame number in
// the name.
bool namesImageSequence(const AVOutputFormat& format, const std::string& path);

class ImageSequenceFiles {
public:
    // Makes the temporary directory. Throws FrameNumberInDirectory when the frame number is not in
    // the file name, RunError "<pattern>: <system error>" when the directory cannot be made.
    ImageSequenceFiles(std::string pattern, ExistingOutput existing);
    // Removes the temporary directory and every file in it unless committed.
    ~ImageSequenceFiles();
    ImageSequenceFiles(const ImageSequenceFiles&) = delete;
    ImageSequenceFiles& operator=(const ImageSequenceFiles&) = delete;

    // The pattern the muxer writes to: the same file names, in the temporary directory.
    const std::string& temporaryPattern() const { return temporaryPattern_; }

    // Flushes every file to disk and renames it to its name beside the directory, then removes
    // the directory. Throws RunError on failure; with ExistingOutput::refuse, before any file is
    // moved, when a file of the sequence is there already.
    void commit();

private:
    std::string pattern_;
    ExistingOutput existing_;
    std::string directory_;
    std::string temporaryPattern_;
    int slot_ = -1;
    bool committed_ = false;
};

}  // namespace media
