/*
 * Answers a tuning page's requests over HTTP. The constructor sets the limits, registers the
 * routes and binds the port, and serve() then takes requests. Each routed request first passes one
 * gate of checks; the route behind it may ask the frame service or the timeline and turn the
 * result into PNG or JSON. Bad parameters get a plain-text 400, and what a route throws becomes a
 * 500. Routes share the settings chosen last, kept under a mutex because requests run on several
 * threads.
 */
#include "tune/tune_server.h"

#include <httplib.h>

#include <charconv>
#include <nlohmann/json.hpp>

#include "media/write/png_writer.h"
#include "module/settings.h"
#include "tune/page_assets.h"

namespace tune {
namespace {

// The asset served at "/" rather than under its own name, and the one whose answer can set the
// token cookie.
constexpr const char* pageName = "index.html";

// Sent with every answer: nothing is cached or framed elsewhere, scripts and pictures come from
// the page's own origin, and the address (with its token) goes to no other site.
httplib::Headers safetyHeaders() {
    return {
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; "
         "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
    };
}

// Refuses with `status` alone: no body, no cookie.
httplib::Server::HandlerResponse refuse(httplib::Response& res, int status) {
    res.status = status;
    res.body.clear();
    // Handled tells httplib that the answer is complete, so no route runs.
    return httplib::Server::HandlerResponse::Handled;
}

void answerError(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    res.set_content(why + "\n", "text/plain; charset=utf-8");
}

// Takes the text only if all of it is one number: "12" gives 12, while "12x", "+3", an empty text
// or a value too big for 64 bits gives nothing. "-3" does parse, so callers check the range
// themselves.
std::optional<std::int64_t> wholeNumber(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

nlohmann::json settingsTable() {
    nlohmann::json table = nlohmann::json::array();
    for (const NumericSetting& s : numericSettings) {
        // A list of pairs that each start with a string becomes a JSON object, so the table is an
        // array of objects in the order of numericSettings.
        table.push_back({{"name", s.option},
                         {"label", s.label},
                         {"minimum", s.minimum},
                         {"maximum", s.maximum},
                         {"default", s.defaultValue}});
    }
    return table;
}

}  // namespace

// The initialisers read setup_, not the moved-from parameter; this relies on setup_ being declared
// before rate_ and settings_.
TuneServer::TuneServer(FrameService& frames, Timeline& timeline, ServerSetup setup)
    : frames_(frames),
      timeline_(timeline),
      setup_(std::move(setup)),
      server_(std::make_unique<httplib::Server>()),
      rate_(setup_.requestsPerSecond),
      settings_(setup_.settings) {
    server_->set_payload_max_length(maxBody);
    server_->set_default_headers(safetyHeaders());
    addRoutes();
    const std::string where = authorityOf(setup_.address, setup_.port);
    if (setup_.port == 0) {
        // With port 0 the system picks the port, and a negative result means that binding failed.
        port_ = server_->bind_to_any_port(setup_.address);
        if (port_ < 0) throw ListenFailed(where);
    } else {
        if (!server_->bind_to_port(setup_.address, setup_.port)) throw ListenFailed(where);
        port_ = setup_.port;
    }
    // Built from the port really bound, not the one asked for: if 0 was asked and 51000 given,
    // Host and Origin must match 51000.
    authority_ = authorityOf(setup_.address, port_);
}

TuneServer::~TuneServer() { stop(); }

std::string TuneServer::url() const { return "http://" + authority_ + "/?token=" + setup_.token; }

// Blocks the calling thread until the server stops, so stop() has to come from another one.
void TuneServer::serve() { server_->listen_after_bind(); }

void TuneServer::stop() { server_->stop(); }

// Hands out a copy made under the lock, so a request works with one whole set even if another
// request replaces it meanwhile.
SettingsSnapshot TuneServer::settings() const {
    const std::lock_guard lock(settingsMutex_);
    return settings_;
}

void TuneServer::addRoutes() {
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Asked before the other checks, so requests they refuse have gone through the rate limit
        // too.
        if (!rate_.allow()) return refuse(res, 429);
        if (req.target.size() > maxTarget) return refuse(res, 414);
        if (req.get_header_value("Host") != authority_) return refuse(res, 403);
        const bool reads = req.method == "GET" || req.method == "HEAD";
        // An Origin, if sent, must be the page's own; without one only GET and HEAD pass, as
        // browsers leave it out of ordinary same-origin reads. A POST with no Origin gets 403.
        if (req.has_header("Origin") ? req.get_header_value("Origin") != "http://" + authority_ : !reads)
            return refuse(res, 403);
        // The token found is a string_view, so the header text stays in a local until the
        // comparison is over.
        const std::string cookies = req.get_header_value("Cookie");
        const std::optional<std::string_view> cookie = tokenInCookies(cookies);
        // A token in the query decides alone: a wrong one is refused even when the cookie is
        // right.
        const bool tokenGiven = req.has_param("token")
                                    ? tokenMatches(req.get_param_value("token"), setup_.token)
                                    : cookie && tokenMatches(*cookie, setup_.token);
        if (!tokenGiven) return refuse(res, 403);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            try {
                // Rethrowing is the way to get at the type and message behind an exception_ptr.
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                answerError(res, 500, e.what());
            } catch (...) {
                answerError(res, 500, "unknown failure");
            }
        });

    for (const PageAsset& asset : pageAssets()) {
        std::string path = "/";
        if (asset.name != pageName) path.append(asset.name);
        // The asset is captured by value because the handler runs long after this loop has ended.
        server_->Get(path, [this, asset](const httplib::Request& req, httplib::Response& res) {
            // The gate has already matched this token, so the cookie goes only to someone who
            // knows it. The page's later requests then need no token in their addresses.
            if (asset.name == pageName && req.has_param("token")) {
                res.set_header("Set-Cookie", std::string(tokenCookie) + "=" + setup_.token +
                                                 "; HttpOnly; SameSite=Strict; Path=/");
            }
            res.set_content(asset.bytes.data(), asset.bytes.size(), std::string(asset.type).c_str());
        });
    }

    server_->Get("/frame.png", [this](const httplib::Request& req, httplib::Response& res) {
        const std::optional<std::int64_t> n = wholeNumber(req.get_param_value("n"));
        // A missing n reads as empty text and ends here too. For a video of 100 frames, 0 to 99
        // pass.
        if (!n || *n < 0 || *n >= frames_.frames()) return answerError(res, 400, "n: no such frame");
        const std::string viewName = req.has_param("view") ? req.get_param_value("view") : "output";
        const std::optional<View> view = viewNamed(viewName);
        if (!view) return answerError(res, 400, "view: input, output, debug or diff");
        // A config in the query applies to this picture alone; the stored settings and the
        // timeline stay as they are.
        SettingsSnapshot settings = this->settings();
        if (req.has_param("config")) {
            const std::optional<SettingsSnapshot> asked = parseConfig(req.get_param_value("config"));
            if (!asked) return answerError(res, 400, "config: seven numbers within their ranges");
            settings = *asked;
        }
        const RenderedFrame frame = frames_.render(*n, settings, *view);
        const std::vector<std::uint8_t> png = media::encodePng(frame.image, media::PngPacking::stored);
        // The figures of the render travel as headers beside the picture, so they belong to
        // exactly this frame and these settings.
        res.set_header("X-Flimmers-Preroll", std::to_string(frame.preroll));
        res.set_header("X-Flimmers-Changed", std::to_string(frame.changedPixels));
        res.set_content(reinterpret_cast<const char*>(png.data()), png.size(), "image/png");
    });

    server_->Get("/info", [this](const httplib::Request&, httplib::Response& res) {
        const media::VideoFormat& format = frames_.format();
        const nlohmann::json info = {
            {"input", setup_.inputName},
            {"frames", frames_.frames()},
            {"width", format.w},
            {"height", format.h},
            {"rate", {format.frameRate.num, format.frameRate.den}},
            {"settings", settingsTable()},
            {"denoiseDefault", denoiseDefault},
            {"config", configText(settings())},
            {"differenceGain", differenceGain},
        };
        res.set_content(info.dump(), "application/json");
    });

    server_->Get("/timeline", [this](const httplib::Request&, httplib::Response& res) {
        const TimelineState state = timeline_.state();
        nlohmann::json counts = nlohmann::json::array();
        for (const std::int64_t count : state.counts) {
            // A count not known yet (-1) is sent as null, which keeps it apart from 0, a frame the
            // filter left unchanged: -1, 0, 12 becomes null, 0, 12.
            if (count < 0) {
                counts.push_back(nullptr);
            } else {
                counts.push_back(count);
            }
        }
        const nlohmann::json timeline = {{"config", configText(state.settings)},
                                         {"known", state.known},
                                         {"counts", counts},
                                         {"failure", state.failure}};
        res.set_content(timeline.dump(), "application/json");
    });

    server_->Post("/settings", [this](const httplib::Request& req, httplib::Response& res) {
        const std::optional<SettingsSnapshot> asked = parseConfig(req.get_param_value("config"));
        if (!asked) return answerError(res, 400, "config: seven numbers within their ranges");
        bool changed = false;
        {
            const std::lock_guard lock(settingsMutex_);
            // Compared in text form. Posting the same settings again leaves the run under way
            // alone instead of throwing its counts away.
            changed = configText(settings_) != configText(*asked);
            settings_ = *asked;
        }
        // Called after the lock is released: a restart stops the old workers first, and requests
        // that read the settings need not wait for that.
        if (changed) timeline_.restart(*asked);
        res.status = 204;
    });

    server_->Post("/done", [this](const httplib::Request&, httplib::Response& res) {
        // Only raises the flag that done() reports; the server goes on answering until stop() is
        // called.
        done_ = true;
        res.status = 204;
    });
}

}  // namespace tune
