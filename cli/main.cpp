// flimmers: removes flimmers from real video files and raw BGRA streams with the native filter
// module. The exit statuses are those of cli/help/exit_status.h.
#include <malloc.h>

#include <exception>
#include <iostream>
#include <variant>

#include "cli/cluster/join_command.h"
#include "cli/cluster/plan_command.h"
#include "cli/cluster/submit_command.h"
#include "cli/demo/demo.h"
#include "cli/failure.h"
#include "cli/help/exit_status.h"
#include "cli/interrupt.h"
#include "cli/job.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/tune/tune_command.h"
#include "media/av/ffmpeg_log.h"
#include "media/av/warnings.h"

namespace {

// Each command's run, returning the exit status.
int run(const cli::FilterCommand& command) {
    cli::runJob(command);
    return cli::exitSuccess;
}
int run(const cli::PrintSettingsCommand& command) {
    cli::printSettings(command);
    return cli::exitSuccess;
}
int run(const cli::DemoCommand& command) { return cli::runDemo(command); }
int run(const cli::PlanCommand& command) { return cli::runPlan(command); }
int run(const cli::JoinCommand& command) { return cli::runJoin(command); }
int run(const cli::SubmitCommand& command) { return cli::runSubmit(command); }
int run(const cli::TuneCommand& command) { return cli::runTune(command); }

int runCommand(int argc, char** argv) {
    const std::optional<cli::Command> command = cli::parseCommand(argc, argv);
    if (!command) return cli::exitSuccess;
    return std::visit([](const auto& named) { return run(named); }, *command);
}

// Blocks from this size up (frames, pictures, packets) are each mapped on their own and given back
// when freed. Otherwise glibc raises the threshold with every such block freed and keeps the later
// ones in the heaps of the run's many threads, where a freed frame stays resident.
constexpr int ownMappingBytes = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, ownMappingBytes);
    cli::installInterruptCleanup();
    media::setWarningHandler(cli::warn);
    // Every failure is reported below, naming the file; FFmpeg's own messages would only repeat
    // it less clearly.
    media::silenceFfmpegLog();
    try {
        return runCommand(argc, argv);
    } catch (const std::exception& e) {
        const cli::Failure failure = cli::failureOf(e);
        cli::say(failure.message);
        if (!failure.usage) return cli::exitRunFailed;
        const std::string command = failure.command.empty() ? "" : failure.command + " ";
        std::cerr << "Try 'flimmers " << command << "--help' for the options.\n";
        return cli::exitUsage;
    }
}
