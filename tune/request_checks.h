// What every request to the page's server must pass, as plain functions of the request's words:
// the token (in the query or the cookie the page was given), the Host header (the address the
// server listens on, against DNS rebinding), the Origin header (where one is sent, and on every
// request that changes anything), a bounded rate, and settings within their ranges.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/instance_data.h"

namespace tune {

// A fresh random token of 128 bits as 32 hexadecimal digits, from the kernel's random source.
std::string randomToken();

// The name of the cookie that carries the token once the page is loaded.
inline constexpr std::string_view tokenCookie = "flimmers_token";

// Whether `given` is the token, compared in a time that does not depend on where they differ.
bool tokenMatches(std::string_view given, std::string_view token);

// The token in a Cookie header's value ("a=1; flimmers_token=...; b=2"), or nothing.
std::optional<std::string_view> tokenInCookies(std::string_view cookies);

// The address the server is reached at: "ADDR:PORT", an IPv6 address in brackets.
std::string authorityOf(const std::string& address, int port);

// Reads "T,B,W,C,M,S,D": the six numbers in the order of the settings table, each within its
// range, then denoise (0 or 1). The debug flag is left off. Nothing for any other text.
std::optional<SettingsSnapshot> parseConfig(std::string_view text);

// The same seven numbers as parseConfig reads them.
std::string configText(const SettingsSnapshot& settings);

// Allows at most `perSecond` requests in any second, counted in whole seconds.
class RateLimit {
public:
    explicit RateLimit(int perSecond) : perSecond_(perSecond) {}
    bool allow();

private:
    using Clock = std::chrono::steady_clock;
    int perSecond_;
    std::mutex mutex_;
    Clock::time_point windowStart_{};
    int count_ = 0;
};

}  // namespace tune
