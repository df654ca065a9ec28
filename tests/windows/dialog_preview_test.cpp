// The dialog's coupling to the host's preview: the Show Preview button, the check boxes, and the
// slots of the host's interface that the calls go through.
#include "tests/windows/dialog_fixture.h"

namespace {

// Our declaration of the host's interface, called on an object whose table was laid out by hand:
// each method must reach its slot, with its arguments.
TEST(PreviewInterface, MethodsReachTheHostsSlotsInOrder) {
    // The calls go through the declared interface but land in a table laid out by hand, so a
    // method declared out of order shows up under another slot's number.
    RawPreview raw;
    IFilterPreview& preview = *raw.object();
    const auto window = reinterpret_cast<HostWindow>(std::uintptr_t{0x1234});
    // From here the methods are called in slot order, one call each, so the recorded slots must
    // read 0 to 11.
    preview.SetButtonCallback(nullptr, nullptr);
    preview.SetSampleCallback(nullptr, nullptr);
    static_cast<void>(preview.isPreviewEnabled());
    preview.Toggle(window);
    preview.Display(window, true);
    preview.RedoFrame();
    preview.RedoSystem();
    preview.UndoSystem();
    preview.InitButton(window);
    preview.Close();
    static_cast<void>(preview.SampleCurrentFrame());
    static_cast<void>(preview.SampleFrames());

    std::vector<int> expected;
    for (int slot = 0; slot < 12; ++slot) expected.push_back(slot);
    EXPECT_EQ(slotsOf(raw.calls()), expected);
    // Indexing the calls by slot works only because slot n was the nth call, counted from 0; these
    // three are the ones checked for the window they were given.
    for (std::size_t slot : {ToggleSlot, DisplaySlot, InitButtonSlot}) {
        EXPECT_EQ(raw.calls()[slot].argument, 0x1234u) << "slot " << slot;
    }
}

TEST_F(DialogTest, CallsInitButtonToggleAndRedoFrameThroughSlots8And3And5) {
    HWND button = nullptr;
    open({[&](HWND d) {
              button = item(d, IDC_SHOW_PREVIEW);
              click(d, IDC_SHOW_PREVIEW);
          },
          [](HWND d) { click(d, IDC_DEBUG); }, pressCancel});
    // Takes the full list, not callsAfterOpening(), because the InitButton call made while opening
    // is part of what is checked. A call made by Cancel would appear as a fourth entry.
    const std::vector<PreviewCall>& calls = preview_.calls();
    // An assertion that stops the test here, since the lines below index into the list.
    ASSERT_EQ(slotsOf(calls), (std::vector<int>{InitButtonSlot, ToggleSlot, RedoFrameSlot}));
    EXPECT_EQ(calls[0].argument, windowWord(button));
    EXPECT_EQ(calls[1].argument, windowWord(button)) << "Toggle gets the button's window, not the dialog's";
}

TEST_F(DialogTest, ShowPreviewTogglesEveryTimeAndChangesNoSetting) {
    const SettingsSnapshot before = settings();
    HWND button = nullptr;
    // The button's handle has to be fetched while the dialog is open; after closing it serves only
    // as a value to compare with the recorded arguments.
    open({[&](HWND d) { button = item(d, IDC_SHOW_PREVIEW); }, [](HWND d) { click(d, IDC_SHOW_PREVIEW); },
          [](HWND d) { click(d, IDC_SHOW_PREVIEW); }, pressOk});
    const std::vector<PreviewCall> calls = callsAfterOpening();
    ASSERT_EQ(slotsOf(calls), (std::vector<int>{ToggleSlot, ToggleSlot}));
    for (const PreviewCall& call : calls) EXPECT_EQ(call.argument, windowWord(button));
    EXPECT_EQ(settings(), before);
}

// A click on a check box stores its flag at once and asks one redraw that sees it; OK keeps the
// last click, Cancel restores the flag of the opening.
struct CheckBox {
    const char* name;
    int box;
    std::uint8_t InstanceData::*flag;
    // The same flag as a preview call saw it, which shows whether the record was updated before
    // the redraw was asked.
    std::uint8_t SettingsSnapshot::*seen;
    bool ok;
};

class CheckBoxClicked : public DialogTest, public ::testing::WithParamInterface<CheckBox> {};

TEST_P(CheckBoxClicked, StoresTheFlagAndRedraws) {
    const CheckBox& c = GetParam();
    // Read from the record, so a case works whichever way its flag starts.
    const std::uint8_t before = record().*c.flag;
    const std::uint8_t after = before ? 0 : 1;
    // All three clicks share one step, so each flag must be stored by the time click returns,
    // without waiting for a later tick.
    open({[&](HWND d) {
              click(d, c.box);
              EXPECT_EQ(record().*c.flag, after);
              EXPECT_EQ(checked(d, c.box), after == 1);
              click(d, c.box);
              EXPECT_EQ(record().*c.flag, before);
              // The third click leaves the flag different from its opening value, so that OK and
              // Cancel end differently: from 0 the clicks give 1, 0, 1, then OK keeps 1 and Cancel
              // goes back to 0.
              click(d, c.box);
              const std::vector<PreviewCall> calls = callsAfterOpening();
              ASSERT_EQ(slotsOf(calls), (std::vector<int>{RedoFrameSlot, RedoFrameSlot, RedoFrameSlot}));
              // Each call carries the settings as they were when it was made, so the earlier
              // states can still be checked after the last click.
              EXPECT_EQ(calls[0].settings.*c.seen, after);
              EXPECT_EQ(calls[1].settings.*c.seen, before);
              EXPECT_EQ(calls[2].settings.*c.seen, after);
          },
          c.ok ? DialogStep(pressOk) : DialogStep(pressCancel)});
    EXPECT_EQ(record().*c.flag, c.ok ? after : before);
}

INSTANTIATE_TEST_SUITE_P(Flags, CheckBoxClicked,
                         ::testing::Values(CheckBox{"DebugThenOk", IDC_DEBUG, &InstanceData::debug,
                                                    &SettingsSnapshot::debug, true},
                                           CheckBox{"DebugThenCancel", IDC_DEBUG, &InstanceData::debug,
                                                    &SettingsSnapshot::debug, false},
                                           CheckBox{"DenoiseThenOk", IDC_DENOISE, &InstanceData::denoise,
                                                    &SettingsSnapshot::denoise, true},
                                           CheckBox{"DenoiseThenCancel", IDC_DENOISE, &InstanceData::denoise,
                                                    &SettingsSnapshot::denoise, false}),
                         caseName<CheckBox>);

}  // namespace
