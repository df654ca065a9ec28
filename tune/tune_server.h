// The page's HTTP server: one page for one video, its frames, its facts and its timeline. It
// listens on the address it is given (the loopback address unless the user chose another) and
// answers only requests that carry the token (in the query, or in the HttpOnly cookie the page
// gets with it), that name the served address in Host, and that come from the page's own origin
// where they name one (every request that changes anything must). Requests are bounded in size
// and rate; the settings a request names are range-checked; nothing a request names reaches the
// file system. No CORS header is ever sent.
//
//   GET  /                 the page (index.html), and its files by name
//   GET  /frame.png?n=N&view=input|output|debug|diff&config=T,B,W,C,M,S,D
//   GET  /info             JSON: the video's frames, size, rate; the settings table; the settings
//   GET  /timeline         JSON: the settings of the timeline and each frame's count known so far
//   POST /settings?config=T,B,W,C,M,S,D   the settings chosen; restarts the timeline
//   POST /done             the user is done: the command ends
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "engine/instance_data.h"
#include "tune/frame_service.h"
#include "tune/request_checks.h"
#include "tune/timeline.h"

namespace httplib {
class Server;
}

namespace tune {

// The server cannot listen on the address and port asked for.
struct ListenFailed : std::runtime_error {
    ListenFailed(std::string where)
        : std::runtime_error(where + ": cannot listen there"), address(std::move(where)) {}
    std::string address;  // ADDR:PORT
};

struct ServerSetup {
    std::string address = "127.0.0.1";
    int port = 0;  // 0: a free port
    std::string token;
    std::string inputName;        // shown on the page
    SettingsSnapshot settings{};  // the settings the page starts with
    int requestsPerSecond = 400;
};

// Bodies larger than this are refused (413), and so are targets longer than maxTarget (414).
inline constexpr std::size_t maxBody = 1024;
inline constexpr std::size_t maxTarget = 2048;

class TuneServer {
public:
    // Listens at once. Throws ListenFailed.
    TuneServer(FrameService& frames, Timeline& timeline, ServerSetup setup);
    ~TuneServer();

    // The page's address with the token: what the user opens.
    std::string url() const;
    // Serves until stop(); from any thread.
    void serve();
    void stop();
    // Whether the page's Done button was pressed.
    bool done() const { return done_.load(); }
    // The settings the page chose last (or those it started with).
    SettingsSnapshot settings() const;

private:
    void addRoutes();

    FrameService& frames_;
    Timeline& timeline_;
    ServerSetup setup_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::string authority_;
    RateLimit rate_;
    std::atomic<bool> done_{false};
    mutable std::mutex settingsMutex_;
    SettingsSnapshot settings_{};
};

}  // namespace tune
