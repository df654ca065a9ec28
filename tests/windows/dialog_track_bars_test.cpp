// The six track bars: thumb moves act on every setting, line and page steps only on Threshold (by
// exactly one), and everything else only moves the thumb. Driven both by the notifications a
// track bar sends and by the real control under keys and the mouse.
#include "tests/windows/dialog_fixture.h"

#include <commctrl.h>

#include <algorithm>

namespace {

struct ThumbMove {
    const DialogSetting* setting;
    int code;
};

class ThumbMoved : public DialogTest, public ::testing::WithParamInterface<ThumbMove> {};

TEST_P(ThumbMoved, SetsTheSettingAndItsBox) {
    const DialogSetting& s = *GetParam().setting;
    const int position = s.minimum + 1;
    ASSERT_NE(position, setting(s));
    open({[&](HWND d) { scroll(d, s.trackBar, GetParam().code, position); },
          [&](HWND d) {
              EXPECT_EQ(setting(s), position);
              EXPECT_EQ(textOf(d, s.numberBox), std::to_string(position));
              const std::vector<PreviewCall> calls = callsAfterOpening();
              ASSERT_EQ(slotsOf(calls), std::vector<int>{RedoFrameSlot});
              EXPECT_EQ(calls[0].settings.*s.seen, position);
          },
          pressCancel});
}

std::vector<ThumbMove> everyThumbMove() {
    std::vector<ThumbMove> moves;
    for (const DialogSetting& s : dialogSettings) {
        moves.push_back({&s, TB_THUMBTRACK});
        moves.push_back({&s, TB_THUMBPOSITION});
    }
    return moves;
}

INSTANTIATE_TEST_SUITE_P(EveryTrackBar, ThumbMoved, ::testing::ValuesIn(everyThumbMove()),
                         [](const ::testing::TestParamInfo<ThumbMove>& c) {
                             return std::string(c.param.setting->name) +
                                    (c.param.code == TB_THUMBTRACK ? "Track" : "Position");
                         });

// A line or page step of the Threshold track bar moves the setting by one, never below 0 nor
// above 20, and leaves the thumb to the track bar.
struct Step {
    const char* name;
    int start;
    int code;
    int result;
};

class ThresholdStepped : public DialogTest, public ::testing::WithParamInterface<Step> {};

TEST_P(ThresholdStepped, MovesTheSettingByOne) {
    const Step& c = GetParam();
    record().threshold = c.start;
    open({[&](HWND d) { scroll(d, IDC_THRESHOLD_TRACK, c.code); },
          [&](HWND d) {
              EXPECT_EQ(record().threshold, c.result);
              EXPECT_EQ(textOf(d, IDC_THRESHOLD_BOX), std::to_string(c.result));
              EXPECT_EQ(thumbOf(d, IDC_THRESHOLD_TRACK), c.start) << "the dialog leaves the thumb alone";
              const std::vector<PreviewCall> calls = callsAfterOpening();
              ASSERT_EQ(slotsOf(calls), std::vector<int>{RedoFrameSlot});
              EXPECT_EQ(calls[0].settings.threshold, c.result);
          },
          pressOk});
    EXPECT_EQ(record().threshold, c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ThresholdStepped,
    ::testing::Values(Step{"LineDown", 10, TB_LINEDOWN, 11}, Step{"PageDown", 10, TB_PAGEDOWN, 11},
                      Step{"LineUp", 10, TB_LINEUP, 9}, Step{"PageUp", 10, TB_PAGEUP, 9},
                      Step{"LineUpToZero", 1, TB_LINEUP, 0}, Step{"LineUpAtZero", 0, TB_LINEUP, 0},
                      Step{"PageUpAtZero", 0, TB_PAGEUP, 0}, Step{"LineDownAtTop", 20, TB_LINEDOWN, 20},
                      Step{"PageDownAtTop", 20, TB_PAGEDOWN, 20}),
    caseName<Step>);

// Line and page steps of the other five track bars, and TB_TOP, TB_BOTTOM and TB_ENDTRACK of all
// six, change no setting and no box and ask no redraw.
TEST_F(DialogTest, OtherScrollCodesChangeNothing) {
    const SettingsSnapshot before = settings();
    open({[&](HWND d) {
              auto expectUnchanged = [&](const DialogSetting& s, int code) {
                  SCOPED_TRACE(std::string(s.name) + " code " + std::to_string(code));
                  scroll(d, s.trackBar, code, 3);
                  EXPECT_EQ(settings(), before);
                  EXPECT_EQ(textOf(d, s.numberBox), std::to_string(setting(s)));
                  EXPECT_TRUE(callsAfterOpening().empty());
              };
              for (const DialogSetting& s : dialogSettings) {
                  if (&s != &thresholdSetting) {
                      for (int code : {TB_LINEUP, TB_LINEDOWN, TB_PAGEUP, TB_PAGEDOWN})
                          expectUnchanged(s, code);
                  }
                  for (int code : {TB_TOP, TB_BOTTOM, TB_ENDTRACK}) expectUnchanged(s, code);
              }
          },
          pressCancel});
}

// Keys on the real Threshold track bar: the control moves its thumb and reports the step, and the
// setting moves by one; Home and End move only the thumb.
struct Key {
    const char* name;
    WPARAM key;
    int threshold;
    int thumbMove;  // in page sizes when `paged`, else in positions
    bool paged;
    bool redraws;
};

class ThresholdKey : public DialogTest, public ::testing::WithParamInterface<Key> {};

TEST_P(ThresholdKey, StepsTheSettingOrOnlyTheThumb) {
    const Key& c = GetParam();
    record().threshold = 10;
    open({[&](HWND d) {
              const int page =
                  static_cast<int>(SendMessageA(item(d, IDC_THRESHOLD_TRACK), TBM_GETPAGESIZE, 0, 0));
              pressKeyOn(d, IDC_THRESHOLD_TRACK, c.key);
              EXPECT_EQ(record().threshold, c.threshold);
              EXPECT_EQ(textOf(d, IDC_THRESHOLD_BOX), std::to_string(c.threshold));
              const int thumb = std::clamp(10 + c.thumbMove * (c.paged ? page : 1), 0, 20);
              EXPECT_EQ(thumbOf(d, IDC_THRESHOLD_TRACK), thumb) << "where the track bar put it";
              EXPECT_EQ(callsAfterOpening().size(), c.redraws ? 1u : 0u);
          },
          pressCancel});
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ThresholdKey,
    ::testing::Values(Key{"Right", VK_RIGHT, 11, 1, false, true}, Key{"Left", VK_LEFT, 9, -1, false, true},
                      Key{"PageDown", VK_NEXT, 11, 1, true, true}, Key{"PageUp", VK_PRIOR, 9, -1, true, true},
                      Key{"Home", VK_HOME, 10, -10, false, false}, Key{"End", VK_END, 10, 10, false, false}),
    caseName<Key>);

TEST_F(DialogTest, KeysOnAnotherTrackBarMoveOnlyItsThumb) {
    open({[&](HWND d) {
              for (int i = 0; i < 3; ++i) pressKeyOn(d, IDC_BLACK_LEVEL_TRACK, VK_RIGHT);
              EXPECT_EQ(thumbOf(d, IDC_BLACK_LEVEL_TRACK), 67);
              pressKeyOn(d, IDC_WHITE_LEVEL_TRACK, VK_END);
              EXPECT_EQ(thumbOf(d, IDC_WHITE_LEVEL_TRACK), 255);
              EXPECT_EQ(record().blackLevel, 64);
              EXPECT_EQ(record().whiteLevel, 192);
              EXPECT_EQ(textOf(d, IDC_BLACK_LEVEL_BOX), "64");
              EXPECT_EQ(textOf(d, IDC_WHITE_LEVEL_BOX), "192");
              EXPECT_TRUE(callsAfterOpening().empty());
          },
          pressOk});
    EXPECT_EQ(record().blackLevel, 64) << "OK commits the box, not the thumb";
    EXPECT_EQ(record().whiteLevel, 192);
}

// Dragging a thumb with the mouse: one redraw per position the track bar reports while it moves,
// each seeing that position, and one more when the thumb is released.
TEST_F(DialogTest, DraggingAThumbRedrawsAtEveryPosition) {
    DragResult drag;
    open({[&](HWND d) {
              drag = dragThumb(d, IDC_WHITE_LEVEL_TRACK, {-5, -10, -20, -400});
          },
          [&](HWND d) {
              ASSERT_EQ(drag.positions.size(), 4u);
              ASSERT_EQ(drag.positions.back(), 128) << "dragged to the left end";
              for (std::size_t i = 1; i < drag.positions.size(); ++i)
                  ASSERT_LT(drag.positions[i], drag.positions[i - 1]);

              const std::vector<PreviewCall> calls = callsAfterOpening();
              ASSERT_EQ(calls.size(), drag.positions.size() + 1);
              for (std::size_t i = 0; i < calls.size(); ++i) {
                  EXPECT_EQ(calls[i].slot, RedoFrameSlot);
                  EXPECT_EQ(calls[i].settings.whiteLevel,
                            drag.positions[std::min(i, drag.positions.size() - 1)]);
              }
              EXPECT_EQ(record().whiteLevel, 128);
              EXPECT_EQ(textOf(d, IDC_WHITE_LEVEL_BOX), "128");
          },
          pressOk});
    EXPECT_EQ(record().whiteLevel, 128);
}

}  // namespace
