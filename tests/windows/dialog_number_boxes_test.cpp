// The six number boxes: what OK reads from them (with defaults for empty boxes and the clamp that
// reads negative numbers as too large), the Threshold box acting when it loses the focus, and the
// other five waiting for OK.
#include "tests/windows/dialog_fixture.h"

namespace {

struct BoxOnOk {
    const char* name;
    const DialogSetting* setting;
    const char* text;
    bool pasted;  // the keyboard takes digits only; other text arrives by pasting
    int committed;
};

class NumberBoxOnOk : public DialogTest, public ::testing::WithParamInterface<BoxOnOk> {};

TEST_P(NumberBoxOnOk, CommitsTheClampedNumber) {
    const BoxOnOk& c = GetParam();
    const int result = open({[&](HWND d) {
                                 if (c.pasted) {
                                     pasteInto(d, c.setting->numberBox, c.text);
                                 } else {
                                     typeInto(d, c.setting->numberBox, c.text);
                                 }
                                 EXPECT_EQ(textOf(d, c.setting->numberBox), c.text);
                             },
                             pressOk});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(setting(*c.setting), c.committed);
}

const DialogSetting& threshold = dialogSettings[0];
const DialogSetting& blackLevel = dialogSettings[1];
const DialogSetting& whiteLevel = dialogSettings[2];
const DialogSetting& colorTolerance = dialogSettings[3];
const DialogSetting& maxWidth = dialogSettings[4];
const DialogSetting& stabilityWindow = dialogSettings[5];

INSTANTIATE_TEST_SUITE_P(
    Edges, NumberBoxOnOk,
    ::testing::Values(BoxOnOk{"ThresholdAboveRange", &threshold, "25", false, 20},
                      BoxOnOk{"ThresholdTop", &threshold, "20", false, 20},
                      BoxOnOk{"ThresholdZero", &threshold, "0", false, 0},
                      BoxOnOk{"BlackLevelInside", &blackLevel, "100", false, 100},
                      BoxOnOk{"WhiteLevelZero", &whiteLevel, "0", false, 128},
                      BoxOnOk{"WhiteLevelJustAboveBottom", &whiteLevel, "129", false, 129},
                      BoxOnOk{"WhiteLevelBelowTop", &whiteLevel, "254", false, 254},
                      BoxOnOk{"WhiteLevelAboveRange", &whiteLevel, "300", false, 255},
                      BoxOnOk{"ColorToleranceTop", &colorTolerance, "24", false, 24},
                      BoxOnOk{"MaxWidthZero", &maxWidth, "0", false, 0},
                      // Beyond 32 bits the window system reads no number at all: the default.
                      BoxOnOk{"MaxWidthBeyond32Bits", &maxWidth, "4000000000", false, 48},
                      BoxOnOk{"StabilityWindowThree", &stabilityWindow, "3", false, 5},
                      BoxOnOk{"StabilityWindowSix", &stabilityWindow, "6", false, 6},
                      BoxOnOk{"StabilityWindowNine", &stabilityWindow, "9", false, 8},
                      BoxOnOk{"ThresholdNegative", &threshold, "-5", true, 20},
                      BoxOnOk{"BlackLevelNegative", &blackLevel, "-5", true, 128},
                      BoxOnOk{"WhiteLevelNegative", &whiteLevel, "-5", true, 255},
                      BoxOnOk{"ColorToleranceNegative", &colorTolerance, "-1", true, 24},
                      BoxOnOk{"MaxWidthNegative", &maxWidth, "-128", true, 128},
                      BoxOnOk{"StabilityWindowNegative", &stabilityWindow, "-7", true, 8}),
    caseName<BoxOnOk>);

TEST_F(DialogTest, OkWithEveryBoxEmptyCommitsTheDefaults) {
    const SettingsSnapshot offDefaults{3, 10, 150, 2, 8, 9, 1, 0};
    record().threshold = offDefaults.threshold;
    record().blackLevel = offDefaults.blackLevel;
    record().whiteLevel = offDefaults.whiteLevel;
    record().colorTolerance = offDefaults.colorTolerance;
    record().stabilityWindow = offDefaults.stabilityWindow;
    record().maxWidth = offDefaults.maxWidth;

    open({[](HWND d) {
              for (const DialogSetting& s : dialogSettings) typeInto(d, s.numberBox, "");
          },
          pressOk});
    for (const DialogSetting& s : dialogSettings) EXPECT_EQ(setting(s), s.defaultValue) << s.name;
}

// Typing into one of the five other boxes, and leaving it, changes nothing until OK.
TEST_F(DialogTest, OtherBoxesWaitForOk) {
    const SettingsSnapshot before = settings();
    const std::vector<int> typed{100, 130, 20, 64, 8};
    open({[&](HWND d) {
              for (std::size_t i = 1; i < std::size(dialogSettings); ++i) {
                  typeInto(d, dialogSettings[i].numberBox, std::to_string(typed[i - 1]));
                  tabOut(d);
              }
          },
          [&](HWND d) {
              EXPECT_EQ(settings(), before);
              for (const DialogSetting& s : dialogSettings)
                  EXPECT_EQ(thumbOf(d, s.trackBar), setting(s)) << s.name;
              EXPECT_TRUE(callsAfterOpening().empty());
          },
          pressOk});
    for (std::size_t i = 1; i < std::size(dialogSettings); ++i) {
        EXPECT_EQ(setting(dialogSettings[i]), typed[i - 1]) << dialogSettings[i].name;
    }
    EXPECT_EQ(record().threshold, before.threshold);
}

// The Threshold box acts when the focus leaves it: the number as it stands (0 for an empty box)
// goes into the setting, the thumb follows within its range, the text stays, and the preview is
// asked once to redraw, whether or not the number changed. OK clamps it later.
struct LeavingThresholdBox {
    const char* name;
    const char* text;  // nullptr: the box is entered and left without typing
    bool pasted;
    int stored;
    int thumb;
    int committed;
};

class ThresholdBoxLeft : public DialogTest, public ::testing::WithParamInterface<LeavingThresholdBox> {};

TEST_P(ThresholdBoxLeft, StoresTheNumberAndMovesTheThumb) {
    const LeavingThresholdBox& c = GetParam();
    std::string shown;
    open({[&](HWND d) {
              if (!c.text) {
                  SetFocus(item(d, IDC_THRESHOLD_BOX));
              } else if (c.pasted) {
                  pasteInto(d, IDC_THRESHOLD_BOX, c.text);
              } else {
                  typeInto(d, IDC_THRESHOLD_BOX, c.text);
              }
              shown = textOf(d, IDC_THRESHOLD_BOX);
          },
          tabOut,
          [&](HWND d) {
              EXPECT_EQ(record().threshold, c.stored);
              EXPECT_EQ(thumbOf(d, IDC_THRESHOLD_TRACK), c.thumb);
              EXPECT_EQ(textOf(d, IDC_THRESHOLD_BOX), shown) << "the text stays as typed";
              const std::vector<PreviewCall> calls = callsAfterOpening();
              ASSERT_EQ(slotsOf(calls), std::vector<int>{RedoFrameSlot});
              EXPECT_EQ(calls[0].settings.threshold, c.stored) << "the redraw sees the new value";
          },
          pressOk});
    EXPECT_EQ(record().threshold, c.committed);
}

INSTANTIATE_TEST_SUITE_P(Texts, ThresholdBoxLeft,
                         ::testing::Values(LeavingThresholdBox{"Empty", "", false, 0, 0, 12},
                                           LeavingThresholdBox{"InRange", "7", false, 7, 7, 7},
                                           LeavingThresholdBox{"AboveRange", "35", false, 35, 20, 20},
                                           LeavingThresholdBox{"Unchanged", nullptr, false, 12, 12, 12},
                                           LeavingThresholdBox{"Negative", "-3", true, -3, 0, 20}),
                         caseName<LeavingThresholdBox>);

}  // namespace
