// Runs of synthetic pictures through a filter module, in two hosts: the AviSynth+-like host
// (avisynth_host.h: frames bottom row first with pitch 4w rounded up to 64, script ints as 64-bit
// values) and our host library (VirtualDub's way: pitch rounded up to 16, ints as 32-bit values).
// Both place a picture's rows in memory the same way, bottom row first, so the filter sees the same
// memory rows, and every call's frames are hashed over those rows' pixels alone (pixelRowsHash):
// the hashes agree for any host and any pitch, and equal those of the command line fed the same
// rows as a raw stream (in blue, green and red: the command line keeps the input's fourth byte).
// pictureRunTable() holds the expected hashes, made by the native module.
//
// Regenerating: after a deliberate change of the output, run the native picture-run test with
// FLIMMERS_PICTURE_TABLE=<file>; it then writes a new picture_table.cpp instead of comparing:
//   FLIMMERS_PICTURE_TABLE=tests/avisynth_host/picture_table.cpp build/native/bin/picture_runs_tests
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tests/avisynth_host/avisynth_host.h"
#include "tests/engine/regression_table.h"

namespace scenes {

// Frame t of a w x h sequence: a vertical gradient with a fixed grain and a temporal noise of
// +-2, a coloured block moving right by one pixel a frame and down by one every second frame, and
// on every third frame a few single-frame grey specks, dark and bright, of one or two pixels. Any
// size from 1 x 1 up.
avs::Picture picture(std::int32_t w, std::int32_t h, std::uint64_t seed, int t);

// Frames first ... last, both included, fed after one start; the first `preroll` of them lead in to
// a seek to frame first + preroll.
struct Segment {
    int first;
    int last;
    int preroll;
};

struct PictureRun {
    const char* name;
    std::int32_t w;
    std::int32_t h;
    std::uint64_t seed;
    // One entry per instance, each fed every frame in turn with the others: the integers given to
    // its script function Config, or none for the defaults of a fresh instance.
    std::vector<std::vector<std::int32_t>> instances;
    std::vector<Segment> segments;
};

const std::vector<PictureRun>& pictureRuns();

// How a test names a run: its name with every character but letters and digits made '_'; and how
// GoogleTest prints it.
std::string testNameOf(const PictureRun& run);
void PrintTo(const PictureRun& run, std::ostream* out);

// The hashes of every call of every instance, one RunHashes per instance, named after the run
// (with "/<instance>" when there are several).
std::vector<RunHashes> throughAvisynthHost(const PictureRun& run, const std::string& modulePath);
// Our host library hashes with `hash`, pixelRowsHash unless told.
std::vector<RunHashes> throughHostLibrary(const PictureRun& run, const std::string& modulePath,
                                          RowsHash hash = pixelRowsHash);

// A run as one uninterrupted segment over all its frames, with the instances one at a time.
std::vector<PictureRun> alone(const PictureRun& run);

// "Config(a,b,...)" for an instance's integers.
std::string configLine(const std::vector<std::int32_t>& config);

const std::vector<ExpectedHash>& pictureRunTable();
extern const TableFile pictureTableFile;

}  // namespace scenes
