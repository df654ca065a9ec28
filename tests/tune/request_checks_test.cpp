/*
 * Checks the helpers that stand between a request's text and the tuning code. Settings text is
 * parsed strictly and must print back unchanged, and tokens are generated, compared and picked out
 * of a cookie header. The last tests cover the host and port text and the limit on calls per
 * second. Most of them run a table of inputs, with the failing input named by the trace.
 */
#include "tune/request_checks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "module/settings.h"

namespace {

TEST(Config, ReadsSevenNumbersWithinTheirRangesAndRefusesAnythingElse) {
    struct Case {
        const char* text;
        bool read;
    };
    // The first three rows are the defaults, every lower bound and every upper bound. The rows
    // after them spoil one thing each: a field one step outside its range, a missing, extra or
    // empty field, a stray space, or a number too large for 32 bits.
    const Case cases[] = {
        {"12,64,192,12,48,7,1", true},    {"0,0,128,0,0,5,0", true},
        {"20,128,255,24,128,8,1", true},  {"21,64,192,12,48,7,1", false},
        {"12,129,192,12,48,7,1", false},  {"12,64,127,12,48,7,1", false},
        {"12,64,256,12,48,7,1", false},   {"12,64,192,25,48,7,1", false},
        {"12,64,192,12,129,7,1", false},  {"12,64,192,12,48,4,1", false},
        {"12,64,192,12,48,9,1", false},   {"12,64,192,12,48,7,2", false},
        {"-1,64,192,12,48,7,1", false},   {"12,64,192,12,48,7", false},
        {"12,64,192,12,48,7,1,1", false}, {"12,64,192,12,48,7,1,", false},
        {" 12,64,192,12,48,7,1", false},  {"12,64,192,12,48,7,1 ", false},
        {"12,,192,12,48,7,1", false},     {"", false},
        {"/etc/passwd", false},           {"12,64,192,12,48,7,99999999999", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<SettingsSnapshot> settings = tune::parseConfig(c.text);
        ASSERT_EQ(settings.has_value(), c.read);
        if (settings) {
            EXPECT_EQ(tune::configText(*settings), c.text);
            // The debug flag is not among the seven numbers, so parsing has to leave it at 0.
            EXPECT_EQ(settings->debug, 0);
        }
    }
}

TEST(Config, TextOfTheDefaultsFollowsTheSettingsTable) {
    std::string expected;
    // Each numeric setting brings its own trailing comma, so denoise can follow as the seventh
    // value without one.
    for (const NumericSetting& s : numericSettings) expected += std::to_string(s.defaultValue) + ",";
    expected += std::to_string(denoiseDefault);
    EXPECT_EQ(tune::configText(defaultSettings()), expected);
}

TEST(Token, IsRandom128BitsInHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string token = tune::randomToken();
        // 32 hex digits of 4 bits each make the 128 bits.
        ASSERT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(Token, MatchesOnlyItself) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string given;
        bool matches;
    };
    // The near misses differ in length by one, in the first digit, in the last digit, or only in
    // letter case.
    const Case cases[] = {
        {token, true},
        {"", false},
        {token.substr(0, 31), false},
        {token + "0", false},
        {"1123456789abcdef0123456789abcdef", false},
        {"0123456789abcdef0123456789abcdee", false},
        {"0123456789ABCDEF0123456789ABCDEF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(tune::tokenMatches(c.given, token), c.matches);
    }
}

TEST(Token, IsFoundInTheCookieHeader) {
    struct Case {
        const char* cookies;
        std::optional<std::string> token;
    };
    const Case cases[] = {
        {"flimmers_token=abc", "abc"},
        {"a=1; flimmers_token=abc; b=2", "abc"},
        {"a=1;flimmers_token=abc", "abc"},
        {"xflimmers_token=abc", std::nullopt},
        {"flimmers_tokens=abc", std::nullopt},
        {"flimmers_token", std::nullopt},
        {"", std::nullopt},
        {"flimmers_token=", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cookies);
        const std::optional<std::string_view> found = tune::tokenInCookies(c.cookies);
        // An empty value counts as found, unlike a missing name. Stopping on a mismatch also keeps
        // the expected token from being read when there is none.
        ASSERT_EQ(found.has_value(), c.token.has_value());
        if (found) {
            EXPECT_EQ(*found, *c.token);
        }
    }
}

TEST(Authority, PutsAnIpv6AddressInBrackets) {
    EXPECT_EQ(tune::authorityOf("127.0.0.1", 8080), "127.0.0.1:8080");
    // Without the brackets the address's own colons would run into the one before the port.
    EXPECT_EQ(tune::authorityOf("::1", 8080), "[::1]:8080");
}

TEST(Rate, AllowsAsManyAsAskedInOneSecond) {
    tune::RateLimit rate(5);
    int allowed = 0;
    for (int i = 0; i < 8; ++i) allowed += rate.allow() ? 1 : 0;
    // However slowly the loop ran, 8 calls span at most two windows of a second.
    EXPECT_GE(allowed, 5);
    EXPECT_LT(allowed, 8);
}

}  // namespace
