// The check that the parts of a split run cover the input: every gap, overlap and frame past the
// end named by its frames, in frame order, and nothing for an exact cover in any order.
#include <gtest/gtest.h>

#include "split/part_coverage.h"

namespace {

using split::NamedPart;

// Ranges hold both their first and last frame, so {0, 3} followed by {4, 8} meets with neither a
// gap nor an overlap.
struct CoverageCase {
    const char* name;
    // A count, not an index: with 10 the last frame is 9, so a part {10, 12} lies wholly past the
    // end.
    std::int64_t frames;
    std::vector<NamedPart> parts;
    // Empty for an exact cover. Wording, number and order all matter, since the vectors are
    // compared element by element.
    std::vector<std::string> problems;
};

class Coverage : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(Coverage, NamesEachProblem) {
    const CoverageCase& c = GetParam();
    EXPECT_EQ(split::coverageProblems(c.frames, c.parts), c.problems);
}

// In GapAndOverlap, a ends on the frame where b starts, so frame 3 is shared; b ends at 5 and c
// starts at 8, which leaves 6 to 7 uncovered. The overlap comes first because its frame is
// earlier. A single frame takes the singular wording, "frame 5 is". Case names become test names,
// so each must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Coverage,
    ::testing::Values(
        CoverageCase{"ExactInOrder", 10, {{"a", {0, 3}}, {"b", {4, 8}}, {"c", {9, 9}}}, {}},
        CoverageCase{"ExactOutOfOrder", 10, {{"c", {9, 9}}, {"a", {0, 3}}, {"b", {4, 8}}}, {}},
        CoverageCase{"OnePart", 10, {{"a", {0, 9}}}, {}},
        CoverageCase{"NoParts", 10, {}, {"frames 0 to 9 are in no part"}},
        CoverageCase{"GapAtTheStart", 10, {{"b", {2, 9}}}, {"frames 0 to 1 are in no part"}},
        CoverageCase{"GapOfOneFrame", 10, {{"a", {0, 4}}, {"b", {6, 9}}}, {"frame 5 is in no part"}},
        CoverageCase{"GapAtTheEnd", 10, {{"a", {0, 6}}}, {"frames 7 to 9 are in no part"}},
        CoverageCase{"TwoGaps",
                     20,
                     {{"b", {5, 9}}, {"d", {15, 19}}},
                     {"frames 0 to 4 are in no part", "frames 10 to 14 are in no part"}},
        CoverageCase{"Overlap", 10, {{"a", {0, 5}}, {"b", {3, 9}}}, {"frames 3 to 5 are in both a and b"}},
        CoverageCase{"OneFrameTwice", 10, {{"a", {0, 5}}, {"b", {5, 9}}}, {"frame 5 is in both a and b"}},
        CoverageCase{"SamePartTwice",
                     10,
                     {{"a", {0, 9}}, {"a again", {0, 9}}},
                     {"frames 0 to 9 are in both a and a again"}},
        CoverageCase{
            "InsideAnother", 10, {{"a", {0, 9}}, {"b", {2, 4}}}, {"frames 2 to 4 are in both a and b"}},
        CoverageCase{"PastTheEnd",
                     10,
                     {{"a", {0, 9}}, {"b", {10, 12}}},
                     {"frames 10 to 12 of b are past the input's last frame, 9"}},
        CoverageCase{"GapAndOverlap",
                     10,
                     {{"a", {0, 3}}, {"b", {3, 5}}, {"c", {8, 9}}},
                     {"frame 3 is in both a and b", "frames 6 to 7 are in no part"}}),
    [](const ::testing::TestParamInfo<CoverageCase>& c) { return c.param.name; });

}  // namespace
