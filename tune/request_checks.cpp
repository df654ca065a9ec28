/*
 * Makes and checks the page's token, and turns settings into text and back. Malformed input yields
 * an empty result or false rather than an exception. Only RateLimit keeps state between calls,
 * under its own mutex.
 */
#include "tune/request_checks.h"

#include <sys/random.h>

#include <array>
#include <charconv>
#include <stdexcept>

#include "module/settings.h"

namespace tune {

std::string randomToken() {
    std::array<unsigned char, 16> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        // getrandom may give fewer bytes than asked for, so the loop carries on from got.
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) throw std::runtime_error("no random bytes from the kernel for the page's token");
        got += static_cast<std::size_t>(n);
    }
    constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char b : bytes) {
        // High half first: the byte 0x3f becomes "3f".
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

bool tokenMatches(std::string_view given, std::string_view token) {
    if (given.size() != token.size()) return false;
    unsigned char differ = 0;
    // Differences are gathered over the whole length instead of returning at the first one, which
    // would let the time taken show its place.
    for (std::size_t i = 0; i < token.size(); ++i) differ |= static_cast<unsigned char>(given[i] ^ token[i]);
    return differ == 0;
}

std::optional<std::string_view> tokenInCookies(std::string_view cookies) {
    while (!cookies.empty()) {
        const std::size_t end = cookies.find(';');
        // Without a further ';' end is npos, and substr takes all that is left. The value returned
        // is a view into the caller's text and must not outlive it.
        std::string_view pair = cookies.substr(0, end);
        cookies = end == std::string_view::npos ? std::string_view() : cookies.substr(end + 1);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == tokenCookie)
            return pair.substr(equals + 1);
    }
    return std::nullopt;
}

std::string authorityOf(const std::string& address, int port) {
    // A colon occurs in IPv6 addresses only, so "::1" with port 8080 gives "[::1]:8080".
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::optional<SettingsSnapshot> parseConfig(std::string_view text) {
    SettingsSnapshot settings = defaultSettings();
    settings.debug = 0;
    // One place more than the table has, for denoise at the end.
    std::array<std::int32_t, numericSettings.size() + 1> values{};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            if (at == end || *at != ',') return std::nullopt;
            ++at;
        }
        const auto [stop, error] = std::from_chars(at, end, values[i]);
        // An empty field, a leading space or a number too large for 32 bits ends here.
        if (error != std::errc() || stop == at) return std::nullopt;
        at = stop;
    }
    if (at != end) return std::nullopt;
    for (std::size_t i = 0; i < numericSettings.size(); ++i) {
        const NumericSetting& s = numericSettings[i];
        if (values[i] < s.minimum || values[i] > s.maximum) return std::nullopt;
        settings.*s.snapshotField = values[i];
    }
    // Checked before the cast to 8 bits, which would turn 256 into 0.
    if (values.back() != 0 && values.back() != 1) return std::nullopt;
    settings.denoise = static_cast<std::uint8_t>(values.back());
    return settings;
}

std::string configText(const SettingsSnapshot& settings) {
    std::string text;
    // Must keep the table's order, with denoise last, for parseConfig() to read it back.
    for (const NumericSetting& s : numericSettings) text += std::to_string(settings.*s.snapshotField) + ",";
    return text + (settings.denoise != 0 ? "1" : "0");
}

bool RateLimit::allow() {
    const std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    if (now - windowStart_ >= std::chrono::seconds(1)) {
        windowStart_ = now;
        count_ = 0;
    }
    // Refused calls count too. With a limit of 3, the fourth call is refused, and so are later
    // ones until a call comes a second or more after windowStart_.
    return ++count_ <= perSecond_;
}

}  // namespace tune
