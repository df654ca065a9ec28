#include "cli/tune/tune_command.h"

#include <pthread.h>

#include <csignal>
#include <ctime>
#include <iostream>
#include <optional>
#include <thread>

#include "cli/cluster/job_folder.h"
#include "cli/instance_setup.h"
#include "cli/messages.h"
#include "cli/settings.h"
#include "cli/tune/page_opener.h"
#include "media/av/errors.h"
#include "tune/frame_service.h"
#include "tune/request_checks.h"
#include "tune/timeline.h"
#include "tune/tune_server.h"

namespace cli {
namespace {

// How often the wait for a signal looks at the Done button.
constexpr long doneCheckNanoseconds = 100'000'000;

// The signals that end the page, taken by sigtimedwait on this thread: blocked here before any
// thread starts, so that every thread the command makes inherits the mask.
sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// A word as a POSIX shell reads it back: as it is when it holds only safe characters.
std::string shellWord(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRS"
                                            "TUVWXYZ0123456789_-+=./:,@%") == std::string::npos;
    return plain ? word : shellQuoted(word);
}

// The command that filters the input with `settings`, every setting named.
std::string commandLine(const std::string& input, const SettingsSnapshot& settings) {
    std::string line = "flimmers " + shellWord(input) + " OUTPUT";
    for (const NumericSetting& s : numericSettings)
        line += std::string(" --") + s.option + " " + std::to_string(settings.*s.snapshotField);
    return line + (settings.denoise != 0 ? " --denoise" : " --no-denoise");
}

// Waits for an ending signal or the page's Done button.
void waitForEnd(const sigset_t& signals, const tune::TuneServer& server) {
    const timespec interval{0, doneCheckNanoseconds};
    while (!server.done()) {
        if (sigtimedwait(&signals, nullptr, &interval) > 0) return;
    }
}

}  // namespace

int runTune(const TuneCommand& command) {
    const sigset_t signals = endingSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    host::Module module(modulePath(command.modulePath));
    SettingsSnapshot start = command.settings;
    {
        host::Instance probe(module);
        for (const std::string& warning : applySettings(probe, command.settings)) warn(warning);
        start = settingsOf(probe.record<InstanceData>());
        start.debug = 0;
    }
    const tune::InstanceMaker makeInstance = [&module, &command](const SettingsSnapshot& settings) {
        auto instance = std::make_unique<host::Instance>(module);
        applySettings(*instance, settings);
        requestCpuLevel(*instance, command.cpuRequest);
        return instance;
    };
    tune::FrameService frames(command.input, makeInstance,
                              static_cast<std::size_t>(command.cacheMegabytes) << 20);
    const int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2));
    tune::Timeline timeline(command.input, frames.index(), frames.frames(), makeInstance, jobs);

    tune::ServerSetup setup;
    setup.address = command.address;
    setup.port = command.port;
    setup.token = tune::randomToken();
    setup.inputName = media::inputName(command.input);
    setup.settings = start;
    tune::TuneServer server(frames, timeline, setup);
    if (command.address != "127.0.0.1" && command.address != "::1")
        warn("listening on " + command.address + ": other machines that reach it may ask for its frames");
    timeline.restart(start);

    std::thread serving([&server] { server.serve(); });
    std::cout << server.url() << std::endl;
    std::optional<PageOpener> opener;
    if (command.openBrowser) opener.emplace(server.url());
    waitForEnd(signals, server);
    server.stop();
    serving.join();

    const SettingsSnapshot chosen = server.settings();
    host::Instance filter(module);
    applySettings(filter, chosen);
    std::cout << commandLine(command.input, chosen) << '\n' << filter.scriptLine() << std::endl;
    return 0;
}

}  // namespace cli
