// Finding an input image sequence in its folder: from its lowest number with any width, "%d" and
// "%%" as FFmpeg's image demuxer reads them, names that only look alike left out, a glob as it
// is, a gap refused naming the first missing file or, allowed, read through a glob of the same
// width; and nothing for a file that exists by the very name, or a pattern no file matches.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "media/av/errors.h"
#include "media/read/image_sequence_input.h"
#include "tests/cli/temp_dir.h"

namespace media {
namespace {

struct SequenceCase {
    const char* name;
    std::vector<std::string> files;
    std::string path;  // in the folder
    bool allowGaps;
    std::optional<ImageSequenceInput> found;  // url in the folder
    std::string missing = "";                 // the first missing file of a gap refused
};

const SequenceCase sequenceCases[] = {
    {"FromAScannersNumber",
     {"0086401.png", "0086400.png", "0086402.png", "notes.txt"},
     "%07d.png",
     false,
     ImageSequenceInput{"%07d.png", "sequence", 86400}},
    {"UnpaddedNumbers",
     {"f9.png", "f10.png", "f11.png", "f010.png"},
     "f%d.png",
     false,
     ImageSequenceInput{"f%d.png", "sequence", 9}},
    {"PercentSign",
     {"100%_3.png", "100%_4.png"},
     "100%%_%d.png",
     false,
     ImageSequenceInput{"100%%_%d.png", "sequence", 3}},
    {"WiderNumbersAreNotPadded",
     {"0007.png", "00008.png", "0008.png"},
     "%04d.png",
     false,
     ImageSequenceInput{"%04d.png", "sequence", 7}},
    {"Glob", {"a.png", "b.png"}, "*.png", false, ImageSequenceInput{"*.png", "glob", 1}},
    {"GapRefused", {"0010.png", "0011.png", "0013.png"}, "%04d.png", false, std::nullopt, "0012.png"},
    {"GapAllowed",
     {"0010.png", "0011.png", "0013.png"},
     "%04d.png",
     true,
     ImageSequenceInput{"[0-9][0-9][0-9][0-9].png", "glob", 10}},
    {"GapAllowedEscapesTheName",
     {"take[1]_01.png", "take[1]_03.png"},
     "take[1]_%02d.png",
     true,
     ImageSequenceInput{"take\\[1\\]_[0-9][0-9].png", "glob", 1}},
    {"NoFileMatches", {"0001.jpg"}, "%04d.png", false, std::nullopt},
    {"AFileOfThatName", {"%04d.png", "0001.png"}, "%04d.png", false, std::nullopt},
    {"NoNumber", {"clip.png"}, "clip.png", false, std::nullopt},
};

class SequenceFinding : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceFinding, FindsTheSequenceAsItIsNumbered) {
    const SequenceCase& c = GetParam();
    const cli_test::TempDir dir;
    for (const std::string& file : c.files) cli_test::writeFile(dir / file, "");
    try {
        const std::optional<ImageSequenceInput> found = findImageSequence(dir / c.path, c.allowGaps);
        EXPECT_TRUE(c.missing.empty()) << "no gap found";
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (!found) return;
        EXPECT_EQ(found->url, dir / c.found->url);
        EXPECT_EQ(found->patternType, c.found->patternType);
        EXPECT_EQ(found->firstNumber, c.found->firstNumber);
    } catch (const SequenceGap& gap) {
        EXPECT_EQ(gap.missing, dir / c.missing);
        EXPECT_EQ(gap.pattern, dir / c.path);
    }
}

// Across gaps the name order is the number order only where the numbers have one width.
TEST(SequenceFinding, GapsAcrossNumbersOfTwoWidthsAreRefused) {
    const cli_test::TempDir dir;
    for (const char* file : {"f8.png", "f10.png"}) cli_test::writeFile(dir / file, "");
    EXPECT_THROW(findImageSequence(dir / "f%d.png", true), RunError);
}

INSTANTIATE_TEST_SUITE_P(Folders, SequenceFinding, ::testing::ValuesIn(sequenceCases),
                         [](const ::testing::TestParamInfo<SequenceCase>& c) { return c.param.name; });

}  // namespace
}  // namespace media
