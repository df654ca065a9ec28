// The reader's saved form: a call as a host's script file holds it, with an object path, blanks
// around the numbers and a closing ';'. The call form is tested through replay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/script_line.h"
#include "tests/host/test_modules.h"

namespace {

// Passes lines to host::parseScriptLine in its saved form and checks accepted ones by name and
// arguments, refused ones by their exact error text. Only the reader is exercised: no module is
// loaded, and the number of arguments is not judged, so Setup() with none is accepted.
struct SavedLine {
    const char* line;
    const char* name;
    std::vector<std::int32_t> arguments;
};

TEST(SavedScriptLineTest, ReadsTheCallInsideAHostsScriptLine) {
    // The object path is read but not returned: "a.b[12].c_2.Setup()" gives just the name "Setup".
    const SavedLine lines[] = {
        {"Config(12,64,192,12,48,7,1)", "Config", {12, 64, 192, 12, 48, 7, 1}},
        {"VirtualDub.video.filters.instance[0].Config(10,60,180,8,20,5,0);",
         "Config",
         {10, 60, 180, 8, 20, 5, 0}},
        {" \tConfig( 1 ,2,\t-3 ,4, 5,6 ,7 ) ; \r\n", "Config", {1, 2, -3, 4, 5, 6, 7}},
        {"a.b[12].c_2.Setup()", "Setup", {}},
        {"Config( );", "Config", {}},
    };
    for (const SavedLine& saved : lines) {
        host::ScriptCall call;
        // A throw ends the test here, since call would then hold nothing worth comparing.
        ASSERT_NO_THROW(call = host::parseScriptLine(saved.line, host::ScriptLineForm::saved)) << saved.line;
        EXPECT_EQ(call.name, saved.name) << saved.line;
        EXPECT_EQ(call.arguments, saved.arguments) << saved.line;
    }
}

struct BadSavedLine {
    const char* line;
    const char* error;
};

TEST(SavedScriptLineTest, RefusesWhatNoScriptHolds) {
    // Columns count from 1 and point at the first character that cannot continue the line. In
    // "Config[0](1)" the index ends at column 9, and only '.' may follow it, so '(' at column 10
    // is refused. A value out of range is reported by its digits instead of a column.
    const BadSavedLine lines[] = {
        {"", "script line: expected a function name at column 1, found the end of the line"},
        {".Config(1)", "script line: expected a function name at column 1, found '.'"},
        {"a..Config(1)", "script line: expected a function name at column 3, found '.'"},
        {"a b.Config(1)", "script line: expected '(' at column 2, found ' '"},
        {"a. Config(1)", "script line: expected a function name at column 3, found ' '"},
        {"a[].Config(1)", "script line: expected an index at column 3, found ']'"},
        {"a[1.Config(1)", "script line: expected ']' at column 4, found '.'"},
        {"a[1]Config(1)", "script line: expected '.' at column 5, found 'C'"},
        {"Config[0](1)", "script line: expected '.' at column 10, found '('"},
        {"Config (1)", "script line: expected '(' at column 7, found ' '"},
        {"Config(1 2)", "script line: expected ',' or ')' at column 10, found '2'"},
        {"Config(- 1)", "script line: expected a decimal integer at column 9, found ' '"},
        {"Config(1);;", "script line: expected the end of the line at column 11, found ';'"},
        {"Config(1) x", "script line: expected the end of the line at column 11, found 'x'"},
        {"Config(2147483648)", "script line: value 2147483648 out of 32-bit range"},
    };
    for (const BadSavedLine& bad : lines) {
        // The parsed call is dropped; a line wrongly accepted yields "no error" and fails the
        // comparison.
        EXPECT_EQ(errorFrom([&] { host::parseScriptLine(bad.line, host::ScriptLineForm::saved); }), bad.error)
            << "line: " << bad.line;
    }
}

}  // namespace
