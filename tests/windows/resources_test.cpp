// The resources inside the built DLL: dialog template 101, read back from the module's own
// resources and parsed as the window system parses it, and the version record.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/windows/plugin_path.h"

namespace {

// A class or a title in a template: either a number (after 0xFFFF) or a string.
struct NameOrNumber {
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
    explicit TemplateReader(const void* data) : base_(static_cast<const std::uint8_t*>(data)), at_(base_) {}

    WORD word() {
        WORD w;
        std::memcpy(&w, at_, sizeof w);
        at_ += sizeof w;
        return w;
    }
    DWORD dword() {
        const DWORD low = word();
        return low | (static_cast<DWORD>(word()) << 16);
    }
    short coordinate() { return static_cast<short>(word()); }
    // Characters up to the terminating zero; the first may already have been read.
    std::string string(WORD first = 0xFFFF) {
        std::string s;
        for (WORD c = first == 0xFFFF ? word() : first; c != 0; c = word()) s.push_back(static_cast<char>(c));
        return s;
    }
    NameOrNumber nameOrNumber() {
        NameOrNumber n;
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
    const std::uint8_t* base_;
    const std::uint8_t* at_;
};

DialogTemplate parse(const void* data) {
    TemplateReader r(data);
    DialogTemplate d{};
    d.style = r.dword();
    d.exStyle = r.dword();
    const WORD count = r.word();
    d.x = r.coordinate();
    d.y = r.coordinate();
    d.cx = r.coordinate();
    d.cy = r.coordinate();
    d.menu = r.nameOrNumber();
    d.windowClass = r.nameOrNumber();
    d.caption = r.string();
    if (d.style & DS_SETFONT) {
        d.pointSize = r.word();
        d.font = r.string();
    }
    for (WORD i = 0; i < count; ++i) {
        r.alignToDword();
        ControlTemplate c{};
        c.style = r.dword();
        c.exStyle = r.dword();
        c.x = r.coordinate();
        c.y = r.coordinate();
        c.cx = r.coordinate();
        c.cy = r.coordinate();
        c.id = static_cast<short>(r.word());
        c.windowClass = r.nameOrNumber();
        c.title = r.nameOrNumber();
        const WORD extra = r.word();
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
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A class written by name or by number, as one comparable name.
std::string className(const NameOrNumber& c) {
    switch (c.number) {
    case buttonClass: return "BUTTON";
    case editClass: return "EDIT";
    case staticClass: return "STATIC";
    case -1: return upper(c.text);
    default: return std::to_string(c.number).insert(0, 1, '#');
    }
}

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

// The dialog as it must look, in template (and tab) order.
const ExpectedControl expectedControls[] = {
    {"BUTTON", IDOK, "OK", 126, 9, 50, 14, childVisible | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", IDCANCEL, "Cancel", 126, 26, 50, 14, childVisible | BS_PUSHBUTTON | WS_TABSTOP},
    {"STATIC", -1, "Threshold", 10, 12, 32, 8, labelStyle},
    {"MSCTLS_TRACKBAR32", 1006, "", 9, 20, 103, 16, trackBarStyle},
    {"EDIT", 1002, "", 9, 36, 26, 12, numberBoxStyle},
    {"STATIC", -1, "Black Level", 9, 52, 38, 8, labelStyle},
    {"MSCTLS_TRACKBAR32", 1007, "", 9, 60, 103, 16, trackBarStyle},
    {"EDIT", 1003, "", 9, 76, 26, 12, numberBoxStyle},
    {"STATIC", -1, "White Level", 10, 94, 39, 8, labelStyle},
    {"MSCTLS_TRACKBAR32", 1008, "", 9, 103, 103, 16, trackBarStyle},
    {"EDIT", 1004, "", 9, 119, 26, 12, numberBoxStyle},
    {"STATIC", -1, "Color Tolerance", 9, 137, 51, 8, labelStyle},
    {"MSCTLS_TRACKBAR32", 1009, "", 9, 145, 103, 16, trackBarStyle},
    {"EDIT", 1010, "", 9, 161, 26, 12, numberBoxStyle},
    {"STATIC", -1, "Maximum Flimmer Width", 9, 180, 66, 8, labelStyle},
    {"MSCTLS_TRACKBAR32", 1011, "", 9, 188, 103, 16, trackBarStyle},
    {"EDIT", 1012, "", 9, 204, 26, 12, numberBoxStyle},
    {"STATIC", -1, "Stability Window (frames)", 9, 224, 80, 8, labelStyle},
    {"MSCTLS_TRACKBAR32", 1013, "", 9, 232, 103, 16, trackBarStyle},
    {"EDIT", 1014, "", 9, 248, 26, 12, numberBoxStyle},
    {"BUTTON", 1017, "Denoise", 126, 67, 42, 10, childVisible | BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", 1016, "Debug", 126, 81, 37, 10, childVisible | BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", 1005, "Show Preview", 126, 44, 50, 14, childVisible | BS_PUSHBUTTON | WS_TABSTOP},
};

class PluginResources : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryExA(pluginPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << "cannot load " << pluginPath();
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }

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
    constexpr std::size_t expectedCount = std::size(expectedControls);
    ASSERT_EQ(d.controls.size(), expectedCount);

    for (std::size_t i = 0; i < expectedCount; ++i) {
        const ExpectedControl& want = expectedControls[i];
        const ControlTemplate& got = d.controls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " (id " + std::to_string(want.id) + ")");
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(className(got.windowClass), want.windowClass);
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
    if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return "";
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
    EXPECT_EQ(versionString(block, "ProductVersion"), "0.2");
    EXPECT_EQ(versionString(block, "FileVersion"), "0.2");
    EXPECT_EQ(versionString(block, "InternalName"), "flimmers.dll");

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00000002u) << "0.2";
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00000002u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

}  // namespace
