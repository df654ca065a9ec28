// What a run reports while it goes on: after each frame (or chunk of frames) written, the frames
// written so far and the pixels the filter changed in them (0 when the run counts none). This
// base reports nothing; the command line draws its progress from these calls.
#pragma once

#include <cstdint>

namespace pipeline {

class Progress {
public:
    virtual ~Progress() = default;

    virtual void framesDone(std::int64_t frames, std::int64_t changedPixels);
    // The run has written its last frame.
    virtual void finish();
};

}  // namespace pipeline
