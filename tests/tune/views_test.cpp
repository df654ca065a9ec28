/*
 * Checks the lookup of a view by its name, which must match exactly in case and length, and the
 * image that shows how two frames differ. One pixel is changed in every byte, so a single
 * comparison covers amplification, sign, saturation and the spare byte.
 */
#include "tune/views.h"

#include <gtest/gtest.h>

namespace {

TEST(Views, AreNamedAsRequestsNameThem) {
    struct Case {
        const char* name;
        std::optional<tune::View> view;
    };
    const Case cases[] = {
        {"input", tune::View::input}, {"output", tune::View::output}, {"debug", tune::View::debug},
        {"diff", tune::View::diff},   {"Input", std::nullopt},        {"", std::nullopt},
        {"input ", std::nullopt},     {"../input", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tune::viewNamed(c.name), c.view);
    }
}

TEST(Views, DifferenceIsAmplifiedPerColourAndSaturates) {
    host::Frame before = host::Frame::blank(3, 2);
    host::Frame after = host::Frame::blank(3, 2);
    // Pixel (1, 1): blue up 1, green down 2, red up 40 (saturates); the spare byte differs too.
    std::uint8_t* b = before.row(1) + 4;
    std::uint8_t* a = after.row(1) + 4;
    // Pixels are four bytes, so the offset of 4 is x = 1.
    b[0] = 10, b[1] = 10, b[2] = 10, b[3] = 0;
    a[0] = 11, a[1] = 8, a[2] = 50, a[3] = 255;
    const host::Frame diff = tune::differenceImage(before, after);
    ASSERT_EQ(diff.w, 3);
    ASSERT_EQ(diff.h, 2);
    for (std::int32_t y = 0; y < 2; ++y) {
        for (std::int32_t x = 0; x < 3; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const std::uint8_t* p = diff.row(y) + 4 * x;
            const bool changed = x == 1 && y == 1;
            EXPECT_EQ(p[0], changed ? 1 * tune::differenceGain : 0);
            // Green fell from 10 to 8, yet the result is positive: the size of the change counts,
            // not its direction.
            EXPECT_EQ(p[1], changed ? 2 * tune::differenceGain : 0);
            // 40 times the gain reaches 255 only from a gain of 7 upwards (40 * 6 = 240), so a
            // smaller gain would fail here.
            EXPECT_EQ(p[2], changed ? 255 : 0);
            EXPECT_EQ(p[3], 0);
        }
    }
}

}  // namespace
