// The expected output of every regression run (scenes.h): one line per frame with the FNV-1a 64
// hash of the input fed in that call and of the output it returned, each over the frame's
// h x pitch bytes, padding included. The input hash tells a changed scene from a changed filter.
// Any test that runs the regression runs, on the engine's callbacks or through the shipped
// module, compares against this one table.
//
// Regenerating: after a deliberate change of the output, run the engine's regression test with
// FLIMMERS_REGRESSION_TABLE=<file>; it then writes a new regression_table.cpp to that file instead
// of comparing, e.g.
//   FLIMMERS_REGRESSION_TABLE=tests/engine/regression_table.cpp build/native/bin/engine_regression_tests
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace scenes {

struct ExpectedHash {
    const char* run;
    int frame;
    std::uint64_t input;
    std::uint64_t output;
};

// In run order, each run's frames in order.
const std::vector<ExpectedHash>& regressionTable();

std::uint64_t frameHash(const host::Frame& frame);

// The hashes of one run, frame by frame.
struct RunHashes {
    std::string run;
    std::vector<std::uint64_t> inputs;
    std::vector<std::uint64_t> outputs;
};

// One line per frame whose input or output hash differs from the table, or that is missing from
// the table or from the run; empty when the run matches.
std::vector<std::string> tableMismatches(const RunHashes& run);

// The source of regression_table.cpp for these runs.
std::string tableSource(const std::vector<RunHashes>& runs);

}  // namespace scenes
