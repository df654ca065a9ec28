// Opening the settings dialog, the ways of closing it, and what each leaves in the instance.
#include "tests/windows/dialog_fixture.h"

#include <commctrl.h>

namespace {

constexpr SettingsSnapshot unusual{7, 30, 200, 5, 6, 100, 0, 1};

TEST_F(DialogTest, OpeningShowsEverySettingInItsControls) {
    restoreSettings(record(), unusual);
    open({[&](HWND d) {
              for (const DialogSetting& s : dialogSettings) {
                  SCOPED_TRACE(s.name);
                  EXPECT_EQ(textOf(d, s.numberBox), std::to_string(setting(s)));
                  EXPECT_EQ(thumbOf(d, s.trackBar), setting(s));
                  EXPECT_EQ(rangeMinimumOf(d, s.trackBar), s.minimum);
                  EXPECT_EQ(rangeMaximumOf(d, s.trackBar), s.maximum);
              }
              EXPECT_FALSE(checked(d, IDC_DENOISE));
              EXPECT_TRUE(checked(d, IDC_DEBUG));
              EXPECT_EQ(GetFocus(), item(d, IDOK)) << "the focus starts on the first tab stop";

              ASSERT_EQ(preview_.calls().size(), 1u) << "opening makes exactly one preview call";
              EXPECT_EQ(preview_.calls()[0].slot, InitButtonSlot);
              EXPECT_EQ(preview_.calls()[0].argument, windowWord(item(d, IDC_SHOW_PREVIEW)));
              EXPECT_EQ(preview_.calls()[0].settings, unusual) << "every control has its value by then";
          },
          pressCancel});
    EXPECT_EQ(record().preview, preview_.object());
}

TEST_F(DialogTest, DialogIsATopLevelWindowOwnedByTheHostsWindow) {
    HWND owner = CreateWindowA("STATIC", "host", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    open({[&](HWND d) {
              EXPECT_EQ(GetWindow(d, GW_OWNER), owner);
              EXPECT_EQ(GetWindowLongA(d, GWL_STYLE) & WS_CHILD, 0);
              char caption[64] = {};
              GetWindowTextA(d, caption, sizeof caption);
              EXPECT_STREQ(caption, "Filter: Flimmers");
          },
          pressCancel},
         true, owner);
    DestroyWindow(owner);
}

// Every way out of the dialog, and whether it keeps the edits (OK) or puts back the opening's
// settings (Cancel).
struct Closing {
    const char* name;
    DialogStep close;
    int result;
    bool keeps;
};

class DialogClosing : public DialogTest, public ::testing::WithParamInterface<Closing> {};

// Moves every thumb to its track bar's lower end and clicks both check boxes.
void changeEverything(HWND d) {
    for (const DialogSetting& s : dialogSettings) scroll(d, s.trackBar, TB_THUMBPOSITION, s.minimum);
    click(d, IDC_DENOISE);
    click(d, IDC_DEBUG);
}

TEST_P(DialogClosing, KeepsOrRestoresTheSettingsAndAsksNoRedraw) {
    restoreSettings(record(), unusual);
    std::size_t callsBeforeClosing = 0;
    const int result = open(
        {changeEverything, [&](HWND) { callsBeforeClosing = preview_.calls().size(); }, GetParam().close});

    EXPECT_EQ(result, GetParam().result);
    const SettingsSnapshot edited{0, 0, 128, 0, 5, 0, 1, 0};
    EXPECT_EQ(settings(), GetParam().keeps ? edited : unusual);
    EXPECT_EQ(preview_.calls().size(), callsBeforeClosing) << "closing makes no preview call";
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, DialogClosing,
    ::testing::Values(Closing{"OkButton", pressOk, 0, true},
                      Closing{"EnterKey", [](HWND d) { postKey(d, VK_RETURN); }, 0, true},
                      Closing{"CancelButton", pressCancel, 1, false},
                      Closing{"EscapeKey", [](HWND d) { postKey(d, VK_ESCAPE); }, 1, false},
                      Closing{"CloseBox", [](HWND d) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, 1,
                              false},
                      Closing{"CloseMessage", [](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }, 1, false}),
    caseName<Closing>);

TEST_F(DialogTest, EachOpeningTakesItsSnapshotFromWhatThePreviousOneLeft) {
    open({[](HWND d) { scroll(d, IDC_THRESHOLD_TRACK, TB_THUMBPOSITION, 5); }, pressOk});
    ASSERT_EQ(record().threshold, 5);

    open({[](HWND d) { scroll(d, IDC_THRESHOLD_TRACK, TB_THUMBPOSITION, 9); }, pressCancel});
    EXPECT_EQ(record().threshold, 5) << "the second Cancel restores what the first OK committed";
    EXPECT_EQ(record().snapshot.threshold, 5);

    open({[](HWND d) { click(d, IDC_DEBUG); }, pressCancel});
    EXPECT_EQ(record().threshold, 5);
    EXPECT_EQ(record().debug, 0);
}

// Without a preview interface the dialog edits just the same and calls nothing.
TEST_F(DialogTest, WorksWithoutAPreview) {
    const int result =
        open({[](HWND d) { scroll(d, IDC_BLACK_LEVEL_TRACK, TB_THUMBTRACK, 40); },
              [](HWND d) { scroll(d, IDC_THRESHOLD_TRACK, TB_LINEDOWN); },
              [](HWND d) { typeInto(d, IDC_THRESHOLD_BOX, "3"); }, tabOut,
              [](HWND d) { click(d, IDC_DEBUG); }, [](HWND d) { click(d, IDC_SHOW_PREVIEW); }, pressOk},
             false);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(record().preview, nullptr);
    EXPECT_EQ(record().blackLevel, 40);
    EXPECT_EQ(record().threshold, 3);
    EXPECT_EQ(record().debug, 1);
    EXPECT_TRUE(preview_.calls().empty());
}

// The window system reports the Threshold box's focus loss only while the dialog closes when the
// box still holds the focus (Enter and Escape leave it there); by then OK has clamped, or Cancel
// restored, the setting, and the late report must not replace it.
struct LateFocusLoss {
    const char* name;
    WPARAM key;
    int result;
    int threshold;
};

class DialogClosingFromTheThresholdBox : public DialogTest,
                                         public ::testing::WithParamInterface<LateFocusLoss> {};

TEST_P(DialogClosingFromTheThresholdBox, IgnoresTheBoxsFocusLoss) {
    const int result = open({[](HWND d) { typeInto(d, IDC_THRESHOLD_BOX, "35"); },
                             [](HWND d) {
                                 EXPECT_EQ(GetFocus(), item(d, IDC_THRESHOLD_BOX));
                                 postKey(d, GetParam().key);
                             }});
    EXPECT_EQ(result, GetParam().result);
    EXPECT_EQ(record().threshold, GetParam().threshold);
    EXPECT_TRUE(callsAfterOpening().empty());
}

INSTANTIATE_TEST_SUITE_P(EnterAndEscape, DialogClosingFromTheThresholdBox,
                         ::testing::Values(LateFocusLoss{"Enter", VK_RETURN, 0, 20},
                                           LateFocusLoss{"Escape", VK_ESCAPE, 1, 12}),
                         caseName<LateFocusLoss>);

// A host may hand the callbacks a copy of the definition whose module is null, as AviSynth+ does:
// the dialog still comes from the module's own resources and edits the record.
TEST_F(DialogTest, OpensWhenTheHostsCopyLeadsToNoModule) {
    FilterDefinition copy = module_.definition();
    copy.module = nullptr;
    FilterActivation fa{};
    fa.filter = &copy;
    fa.filter_data = &record();
    fa.ifp = preview_.object();
    char caption[64] = {};
    const DialogOutcome outcome = runDialog(fa, {[&](HWND d) {
                                                     GetWindowTextA(d, caption, sizeof caption);
                                                     scroll(d, IDC_THRESHOLD_TRACK, TB_THUMBPOSITION, 4);
                                                 },
                                                 pressOk});
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.stepsRun, 2);
    EXPECT_STREQ(caption, "Filter: Flimmers");
    EXPECT_EQ(record().threshold, 4);
}

// An owner window that does not exist: no dialog, and a result that no host reads as OK.
TEST_F(DialogTest, OwnerThatIsNoWindowFails) {
    HWND gone = CreateWindowA("STATIC", "gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    const SettingsSnapshot before = settings();

    FilterActivation fa{};
    fa.filter = const_cast<FilterDefinition*>(&module_.definition());
    fa.filter_data = &instance_.record<InstanceData>();
    fa.ifp = preview_.object();
    const DialogOutcome outcome = runDialog(fa, {pressOk}, gone);

    EXPECT_NE(outcome.result, 0);
    EXPECT_EQ(outcome.stepsRun, 0);
    EXPECT_EQ(settings(), before);
    EXPECT_TRUE(preview_.calls().empty());
}

}  // namespace
