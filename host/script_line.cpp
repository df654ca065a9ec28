/*
 * Parses a script line into a function name and its 32-bit integer arguments in one pass from left
 * to right, without backtracking. A reader holds the position and the chosen form, and the parse
 * function asks it for each piece in the order of the grammar. The saved form differs only in
 * skipping blanks, accepting an object path and allowing a closing semicolon. The first piece that
 * does not fit throws an Error, so no partial result is returned.
 */
#include "host/script_line.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "host/host.h"

namespace host {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c); }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class Reader {
public:
    Reader(std::string_view line, ScriptLineForm form) : line_(line), saved_(form == ScriptLineForm::saved) {}

    bool saved() const { return saved_; }

    bool atEnd() const { return pos_ == line_.size(); }
    // Must not be called at the end of the line; callers test atEnd() first.
    char peek() const { return line_[pos_]; }
    bool take(char c) {
        if (atEnd() || peek() != c) return false;
        ++pos_;
        return true;
    }

    // Blanks are skipped only in the saved form; in the call form they are faults where they stand.
    void skipBlanks() {
        while (saved_ && !atEnd() && isBlank(peek())) ++pos_;
    }

    std::string name() {
        if (atEnd() || !isNameStart(peek())) fail("expected a function name");
        const std::size_t begin = pos_;
        while (!atEnd() && isNameChar(peek())) ++pos_;
        return std::string(line_.substr(begin, pos_ - begin));
    }

    // The function name, after the object path that the saved form allows before it.
    std::string functionName() {
        // Each name read replaces the one before, so "instance[0].Config" gives "Config". In the
        // call form the loop is not entered, and a '.' is left for the caller to reject.
        std::string found = name();
        while (saved_) {
            if (take('[')) {
                if (atEnd() || !isDigit(peek())) fail("expected an index");
                while (!atEnd() && isDigit(peek())) ++pos_;
                if (!take(']')) fail("expected ']'");
                if (!take('.')) fail("expected '.'");
            } else if (!take('.')) {
                break;
            }
            found = name();
        }
        return found;
    }

    std::int32_t integer() {
        const std::size_t begin = pos_;
        take('-');
        if (atEnd() || !isDigit(peek())) fail("expected a decimal integer");
        while (!atEnd() && isDigit(peek())) ++pos_;
        const std::string_view text = line_.substr(begin, pos_ - begin);
        const bool negative = text.front() == '-';
        // Accumulates the magnitude up to one past the largest negative value; more is out of range.
        constexpr std::int64_t bound = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
        std::int64_t magnitude = 0;
        for (const char c : text.substr(negative ? 1 : 0)) {
            // Capping at bound + 1 keeps the 64-bit product from overflowing however many digits
            // follow, and a capped value still fails the range check.
            magnitude = std::min(bound + 1, magnitude * 10 + (c - '0'));
        }
        // The negative side reaches one further: -2147483648 has magnitude 2147483648 and passes,
        // while the same digits without the sign are refused.
        if (magnitude > (negative ? bound : bound - 1)) {
            throw Error("script line: value " + std::string(text) + " out of 32-bit range");
        }
        return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    }

    [[noreturn]] void fail(const std::string& expected) const {
        // Columns count from 1, and pos_ is the first character not yet consumed.
        throw Error("script line: " + expected + " at column " + std::to_string(pos_ + 1) + ", found " +
                    found());
    }

private:
    std::string found() const {
        if (atEnd()) return "the end of the line";
        // Unsigned, so that a byte above 0x7F prints as two hex digits and not as a negative value
        // widened to int.
        const auto c = static_cast<unsigned char>(peek());
        if (c >= 0x20 && c < 0x7F) return std::string("'") + peek() + "'";
        char code[16];
        std::snprintf(code, sizeof code, "byte 0x%02X", c);
        return code;
    }

    std::string_view line_;
    bool saved_;
    std::size_t pos_ = 0;
};

}  // namespace

ScriptCall parseScriptLine(std::string_view line, ScriptLineForm form) {
    Reader reader(line, form);
    ScriptCall call;
    reader.skipBlanks();
    call.name = reader.functionName();
    if (!reader.take('(')) reader.fail("expected '('");
    reader.skipBlanks();
    // "()" gives an empty list. After a comma another integer is required, so "(1,)" fails at the
    // ')'.
    if (!reader.take(')')) {
        do {
            reader.skipBlanks();
            call.arguments.push_back(reader.integer());
            reader.skipBlanks();
        } while (reader.take(','));
        if (!reader.take(')')) reader.fail("expected ',' or ')'");
    }
    reader.skipBlanks();
    if (reader.saved() && reader.take(';')) reader.skipBlanks();
    if (!reader.atEnd()) reader.fail("expected the end of the line");
    return call;
}

}  // namespace host
