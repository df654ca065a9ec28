// The resources inside the built DLL: dialog template 101, read back from the module's own
// resources and parsed as the window system parses it, and the version record.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "flimmers/version.h"
#include "tests/windows/plugin_path.h"

namespace {

// A class or a title in a template: either a number (after 0xFFFF) or a string.
struct NameOrNumber {
    // The -1 marks "not a number": a number is read from one unsigned 16-bit word, 0 to 65535, so
    // it can never equal -1. When it stays -1 the text holds the value, and an empty text then
    // means that nothing was given.
    int number = -1;
    std::string text;
};

struct ControlTemplate {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    int id;
    NameOrNumber windowClass;
    NameOrNumber title;
};

struct DialogTemplate {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    NameOrNumber menu;
    NameOrNumber windowClass;
    std::string caption;
    int pointSize;
    std::string font;
    std::vector<ControlTemplate> controls;
};

// Reads the classic (not extended) template layout: words, strings of words, and each control
// starting on a 4-byte boundary.
class TemplateReader {
public:
    // The start is kept beside the moving read position because alignment is counted from the
    // start of the template.
    explicit TemplateReader(const void* data) : base_(static_cast<const std::uint8_t*>(data)), at_(base_) {}

    WORD word() {
        // Copied byte by byte, so a word can be read at any address without an alignment
        // requirement.
        WORD w;
        std::memcpy(&w, at_, sizeof w);
        at_ += sizeof w;
        return w;
    }
    DWORD dword() {
        // The low half comes first and is read in its own statement, which fixes the order of the
        // two reads. The words 0x0002, 0x0001 give 0x00010002.
        const DWORD low = word();
        return low | (static_cast<DWORD>(word()) << 16);
    }
    // Position and size in dialog units.
    void box(short& x, short& y, short& cx, short& cy) {
        // Four separate statements, since the reads must happen in this order; each one moves the
        // position on by a word.
        x = coordinate();
        y = coordinate();
        cx = coordinate();
        cy = coordinate();
    }
    // Characters up to the terminating zero; the first may already have been read.
    std::string string(WORD first = 0xFFFF) {
        std::string s;
        // The default 0xFFFF means that no character has been read yet. A first character of 0
        // ends the string at once, with no further read. Each character keeps only its low byte,
        // which is enough for the ASCII texts compared here.
        for (WORD c = first == 0xFFFF ? word() : first; c != 0; c = word()) s.push_back(static_cast<char>(c));
        return s;
    }
    NameOrNumber nameOrNumber() {
        NameOrNumber n;
        // The first word decides: 0xFFFF announces a number in the next word, 0 is an empty
        // string, and anything else is already the first character, so it is passed on to
        // string(). The words 0xFFFF, 0x0081 give number 0x81; 'O', 'K', 0 give the text "OK".
        const WORD first = word();
        if (first == 0xFFFF) {
            n.number = word();
        } else {
            n.text = string(first);
        }
        return n;
    }
    void alignToDword() {
        while ((at_ - base_) % 4 != 0) ++at_;
    }

private:
    // The cast keeps the sign, so 0xFFFF reads as -1 and not as 65535.
    short coordinate() { return static_cast<short>(word()); }

    const std::uint8_t* base_;
    const std::uint8_t* at_;
};

// Reads the fields strictly in the order they are stored. Nothing in the layout marks where a
// field begins, so one field read too many or too few shifts everything after it.
DialogTemplate parse(const void* data) {
    TemplateReader r(data);
    DialogTemplate d{};
    d.style = r.dword();
    d.exStyle = r.dword();
    const WORD count = r.word();
    r.box(d.x, d.y, d.cx, d.cy);
    d.menu = r.nameOrNumber();
    d.windowClass = r.nameOrNumber();
    d.caption = r.string();
    // The font fields are present only when this style bit is set; reading them without it would
    // eat into the first control.
    if (d.style & DS_SETFONT) {
        d.pointSize = r.word();
        d.font = r.string();
    }
    for (WORD i = 0; i < count; ++i) {
        // Needed before the first control too, because the strings ahead of it vary in length. All
        // reads are two bytes wide, so this skips either nothing or one word: offset 30 becomes
        // 32.
        r.alignToDword();
        ControlTemplate c{};
        c.style = r.dword();
        c.exStyle = r.dword();
        r.box(c.x, c.y, c.cx, c.cy);
        // Goes through short so that an id stored as 0xFFFF becomes -1, the id expected of the
        // labels.
        c.id = static_cast<short>(r.word());
        c.windowClass = r.nameOrNumber();
        c.title = r.nameOrNumber();
        const WORD extra = r.word();
        // Steps over the creation data a word at a time, rounding an odd byte count up: 3 bytes
        // take two words.
        for (WORD b = 0; b < extra; b += 2) r.word();
        d.controls.push_back(c);
    }
    return d;
}

// The predefined classes as a template names them by number.
constexpr int buttonClass = 0x80;
constexpr int editClass = 0x81;
constexpr int staticClass = 0x82;

std::string upper(std::string s) {
    // The inner cast matters because std::toupper is undefined for negative values other than EOF,
    // which a plain char may hold.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A class written by name or by number, as one comparable name.
std::string className(const NameOrNumber& c) {
    switch (c.number) {
        case buttonClass: return "BUTTON";
        case editClass: return "EDIT";
        case staticClass: return "STATIC";
        // Window class names ignore case, so a name is compared in capitals; the expected tables
        // must therefore spell it in capitals.
        case -1: return upper(c.text);
        default: return std::to_string(c.number).insert(0, 1, '#');
    }
}

// These styles are compared as whole values, so a bit too many fails as surely as one missing.
constexpr DWORD childVisible = WS_CHILD | WS_VISIBLE;
constexpr DWORD trackBarStyle = childVisible | TBS_HORZ | TBS_BOTH | TBS_NOTICKS | WS_TABSTOP;
constexpr DWORD numberBoxStyle = childVisible | ES_LEFT | ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD labelStyle = childVisible | SS_LEFT | WS_GROUP;

struct ExpectedControl {
    const char* windowClass;
    int id;
    const char* text;
    short x, y, cx, cy;
    DWORD style;
};

// Each numeric setting's three controls, in this order: its label, its track bar (at x 9, 103 x
// 16) and its number box just below the track bar (at x 9, 26 x 12).
struct ExpectedSettingControls {
    const char* label;
    short labelX, labelY, labelWidth;
    int trackBarId;
    short trackBarY;
    int numberBoxId;
};

// The ids follow no single pattern (1006 goes with 1002, but 1009 with 1010), so each row spells
// out both.
const ExpectedSettingControls expectedSettingControls[] = {
    {"Threshold", 10, 12, 32, 1006, 20, 1002},
    {"Black Level", 9, 52, 38, 1007, 60, 1003},
    {"White Level", 10, 94, 39, 1008, 103, 1004},
    {"Color Tolerance", 9, 137, 51, 1009, 145, 1010},
    {"Maximum Flimmer Width", 9, 180, 66, 1011, 188, 1012},
    {"Stability Window (frames)", 9, 224, 80, 1013, 232, 1014},
};

// The dialog as it must look, in template (and tab) order: OK and Cancel, the settings' controls,
// then the two check boxes and the preview button.
std::vector<ExpectedControl> expectedControls() {
    std::vector<ExpectedControl> controls{
        {"BUTTON", IDOK, "OK", 126, 9, 50, 14, childVisible | BS_DEFPUSHBUTTON | WS_TABSTOP},
        {"BUTTON", IDCANCEL, "Cancel", 126, 26, 50, 14, childVisible | BS_PUSHBUTTON | WS_TABSTOP},
    };
    for (const ExpectedSettingControls& s : expectedSettingControls) {
        controls.push_back({"STATIC", -1, s.label, s.labelX, s.labelY, s.labelWidth, 8, labelStyle});
        controls.push_back({"MSCTLS_TRACKBAR32", s.trackBarId, "", 9, s.trackBarY, 103, 16, trackBarStyle});
        // The box starts where the 16-unit track bar ends: for Threshold, 20 + 16 = 36. The cast
        // is needed because the sum is an int, which braces will not narrow to short.
        controls.push_back(
            {"EDIT", s.numberBoxId, "", 9, static_cast<short>(s.trackBarY + 16), 26, 12, numberBoxStyle});
    }
    controls.push_back(
        {"BUTTON", 1017, "Denoise", 126, 67, 42, 10, childVisible | BS_AUTOCHECKBOX | WS_TABSTOP});
    controls.push_back(
        {"BUTTON", 1016, "Debug", 126, 81, 37, 10, childVisible | BS_AUTOCHECKBOX | WS_TABSTOP});
    // Last in tab order although it sits above both check boxes (y 44 against 67 and 81); the list
    // follows the template, not the screen.
    controls.push_back(
        {"BUTTON", 1005, "Show Preview", 126, 44, 50, 14, childVisible | BS_PUSHBUTTON | WS_TABSTOP});
    return controls;
}

class PluginResources : public ::testing::Test {
protected:
    void SetUp() override {
        // Mapped as data only: the resources can be read, but the DLL's entry point does not run.
        module_ = LoadLibraryExA(pluginPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << "cannot load " << pluginPath();
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp has failed, so the handle may be null
        // here.
        if (module_) FreeLibrary(module_);
    }

    // Gives null when the resource is not found. The pointer leads into the mapped module, so it
    // is valid only until TearDown frees that.
    const void* resource(LPCSTR name, LPCSTR type) {
        HRSRC found = FindResourceA(module_, name, type);
        if (!found) return nullptr;
        return LockResource(LoadResource(module_, found));
    }

    HMODULE module_ = nullptr;
};

TEST_F(PluginResources, DialogFrameIsAnOwnedCaptionedModalFrame) {
    const void* data = resource(MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(5));  // RT_DIALOG
    ASSERT_NE(data, nullptr) << "no dialog resource 101";
    const DialogTemplate d = parse(data);

    EXPECT_EQ(d.style, static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
    // An overlapped window has no bit of its own (WS_OVERLAPPED is 0), so it shows only in the
    // absence of both others.
    EXPECT_EQ(d.style & (WS_CHILD | WS_POPUP), 0u);
    EXPECT_EQ(d.exStyle, 0u);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.cx, 191);
    EXPECT_EQ(d.cy, 274);
    EXPECT_EQ(d.menu.number, -1);
    EXPECT_EQ(d.menu.text, "");
    EXPECT_EQ(d.windowClass.number, -1);
    EXPECT_EQ(d.windowClass.text, "") << "the standard dialog class";
    EXPECT_EQ(d.caption, "Filter: Flimmers");
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.font, "MS Sans Serif");
}

TEST_F(PluginResources, DialogHoldsItsControlsInTabOrder) {
    const void* data = resource(MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(5));
    ASSERT_NE(data, nullptr);
    const DialogTemplate d = parse(data);
    const std::vector<ExpectedControl> expected = expectedControls();
    // Fatal, because the loop below indexes both lists by the same i.
    ASSERT_EQ(d.controls.size(), expected.size());

    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedControl& want = expected[i];
        const ControlTemplate& got = d.controls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " (id " + std::to_string(want.id) + ")");
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(className(got.windowClass), want.windowClass);
        // Checked beside the text, since a title given by number would leave the text empty and
        // pass wherever "" is expected.
        EXPECT_EQ(got.title.number, -1);
        EXPECT_EQ(got.title.text, want.text);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        EXPECT_EQ(got.style, want.style) << std::hex << "got 0x" << got.style << ", want 0x" << want.style;
        EXPECT_EQ(got.exStyle, 0u);
    }
}

std::string versionString(const std::vector<char>& block, const char* name) {
    char* value = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040904b0\\") + name;
    // A missing entry gives an empty string, which then fails the caller's comparison with the
    // expected text. The value found points into the block and is copied on return.
    if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
        return "";
    return value;
}

TEST(PluginVersion, NamesTheProductItsVersionAndTheDllItself) {
    const std::string path = pluginPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version record in " << path;
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

    EXPECT_EQ(versionString(block, "ProductName"), "flimmers");
    EXPECT_EQ(versionString(block, "ProductVersion"), FLIMMERS_VERSION);
    EXPECT_EQ(versionString(block, "FileVersion"), FLIMMERS_VERSION);
    EXPECT_EQ(versionString(block, "InternalName"), "flimmers.dll");

    // The fixed record holds the major version in the high word and the minor in the low word.
    constexpr DWORD versionMS = (FLIMMERS_VERSION_MAJOR << 16) | FLIMMERS_VERSION_MINOR;
    // Will point into the block, not to a copy, so the block must outlive it.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, versionMS) << FLIMMERS_VERSION;
    EXPECT_EQ(fixed->dwProductVersionMS, versionMS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

}  // namespace
