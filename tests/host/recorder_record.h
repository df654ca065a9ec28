// The instance record of the test modules' filter, a recorder: the test reads what the host
// handed it and sets how it misbehaves.
#pragma once

#include <cstdint>

struct RecorderRecord {
    std::int32_t arguments[7];  // the last Config call's arguments, as received
    std::int32_t types[7];      // and their type tags
    std::int32_t argumentCount;
    std::int32_t configCalls;
    std::int32_t paramFlags;     // what paramProc returns; initProc sets a separate output, lag 1
    std::int32_t refuseStart;    // startProc returns this
    std::int32_t callExcept;     // runProc calls the host's Except when set
    std::int32_t scriptResult;   // fssProc: 0 writes a line, 1 returns false, 2 leaves no zero byte
    std::int32_t sharedBuffers;  // runProc found src and dst at the same pixels
    std::int32_t* endCalls;      // counted by endProc when set
};
