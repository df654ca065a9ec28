// The command line's options from any words. Parsing either gives a command that can be run or
// throws a UsageError (or MalformedOption) saying what is wrong, and a filter run's command
// is planned or refused the same way; nothing else escapes, nothing is run and the process never
// exits. Most words are option names and typical values, so that values meet their options.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "cli/filter_plan.h"
#include "cli/options.h"
#include "cli/settings.h"
#include "cli/usage_error.h"
#include "engine/kernels.h"
#include "media/av/errors.h"
#include "media/frame_ends.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// The words beside those of the tables: every numeric setting's option and kernel level's name.
const char* const fixedWords[] = {
    "--raw",
    "--no-lag-compensation",
    "--module",
    "--config",
    "--denoise",
    "--no-denoise",
    "--debug",
    "--print-config",
    "--describe",
    "--compare",
    "--stats",
    "--codec",
    "--encoder-option",
    "--muxer-option",
    "--allow-experimental",
    "movflags=+faststart",
    "-q",
    "--quiet",
    "--help",
    "--cpu",
    "auto",
    "demo",
    "-",
    "--",
    "in.mkv",
    "out.mkv",
    "out.mp4",
    "out.avi",
    "out.nut",
    "out.raw",
    "c.png",
    "Config(12,64,192,12,48,7,1)",
    "x.Config(1,2,3,4,5,6,7);",
    "crf=18",
    "preset=fast",
    "ffv1",
    "libx264",
    "320x240",
    "0x0",
    "24x16",
    "12",
    "-1",
    "2147483648",
    "",
    "plan",
    "join",
    "submit",
    "--parts",
    "--frames-per-part",
    "--sbatch-option",
    "--sbatch-option=--time=1:00",
    "--wait",
    "--format",
    "matroska",
    "image2",
    "wav",
    "--frames",
    "3:3",
    "0:9",
    "--jobs",
    "--chunk",
    "2",
    "-n",
    "out.png",
    "out/%04d.png",
    "d%02d/f.png",
    "out.wav",
    "out.unknown",
};

// The fixed words, then the options of the settings table and the kernel levels' names.
const std::vector<std::string>& knownWords() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> all(std::begin(fixedWords), std::end(fixedWords));
        for (const NumericSetting& setting : numericSettings)
            all.push_back(std::string("--") + setting.option);
        all.insert(all.end(), std::begin(cpuLevelNames), std::end(cpuLevelNames));
        return all;
    }();
    return words;
}

std::string word(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return in.ConsumeRandomLengthString(40);
    const std::vector<std::string>& words = knownWords();
    return words[in.ConsumeIntegralInRange<std::size_t>(0, words.size() - 1)];
}

void checkCount(const cli::PartCount& count) { require(count.parts >= 0 && count.framesPerPart >= 1); }

// Read back over other values: every one the line carries comes back, debug stays as it was.
void checkSettings(const SettingsSnapshot& settings) {
    SettingsSnapshot again = settings;
    for (const NumericSetting& setting : numericSettings)
        again.*setting.snapshotField = ~(settings.*setting.snapshotField);
    again.denoise = settings.denoise == 0 ? 1 : 0;
    require(cli::readConfigLine(cli::configLine(settings), again));
    for (const NumericSetting& setting : numericSettings) {
        require(again.*setting.snapshotField == settings.*setting.snapshotField);
    }
    require(again.denoise == settings.denoise && again.debug == settings.debug);
}

void checkFilterValues(const cli::FilterCommand& c) {
    if (c.raw) require(media::frameSizeFits(c.raw->w, c.raw->h));
    if (c.compare) require(c.compare->frame >= 0);
    checkSettings(c.settings);
}

// What a plan promises the run: raw frames in and out together, chunks only of a raw input, a
// file format for every video output, and a start number only for an image sequence.
void checkPlan(const pipeline::FilterPlan& plan) {
    const bool raw = plan.output.kind == pipeline::OutputKind::raw;
    require(plan.input.raw.has_value() == raw);
    require(raw == (plan.output.format == nullptr));
    if (const auto* parallel = std::get_if<pipeline::ParallelRun>(&plan.mode)) {
        require(plan.input.raw && parallel->jobs > 1 && parallel->chunkFrames >= 1);
    }
    if (plan.output.kind == pipeline::OutputKind::singleImage)
        require(plan.range && plan.range->first == plan.range->last);
    if (plan.range) require(!plan.output.copiesOtherStreams && !plan.comparison);
    if (plan.output.startNumber) require(plan.output.kind == pipeline::OutputKind::imageSequence);
}

// What a parse that succeeded promises the run, for each command: a plan, or a typed refusal.
void checkRunnable(const cli::FilterCommand& c) {
    require(!c.input.empty() && !c.output.empty());
    checkFilterValues(c);
    try {
        checkPlan(cli::planFilter(c));
    } catch (const cli::UsageError& error) {
        require(error.what()[0] != '\0');
    } catch (const media::RunError& error) {
        require(error.what()[0] != '\0');
    }
}
void checkRunnable(const cli::DemoCommand& c) { checkFilterValues(c.run); }
void checkRunnable(const cli::PrintSettingsCommand& c) {
    require(c.scriptLine || c.description);
    checkSettings(c.settings);
}
void checkRunnable(const cli::PlanCommand& c) {
    require(!c.input.empty());
    checkCount(c.count);
}
void checkRunnable(const cli::JoinCommand& c) {
    require(!c.input.empty() && !c.output.empty() && !c.parts.empty());
}
void checkRunnable(const cli::TuneCommand& c) {
    require(!c.input.empty() && c.cacheMegabytes >= 64);
    checkSettings(c.settings);
}
void checkRunnable(const cli::SubmitCommand& c) {
    require(!c.input.empty() && !c.output.empty());
    checkCount(c.count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::cout.rdbuf(nullptr);  // --help prints nothing here
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::string> words{"flimmers"};
    const int count = in.ConsumeIntegralInRange<int>(0, 12);
    for (int i = 0; i < count; ++i) words.push_back(word(in));
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);

    try {
        const std::optional<cli::Command> command =
            cli::parseCommand(static_cast<int>(words.size()), argv.data());
        if (command) std::visit([](const auto& named) { checkRunnable(named); }, *command);
    } catch (const cli::UsageError& error) {
        require(error.what()[0] != '\0');
    } catch (const media::MalformedOption& error) {
        require(error.what()[0] != '\0');
    }
    return 0;
}
