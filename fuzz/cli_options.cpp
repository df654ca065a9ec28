// The command line's options from any words. Parsing either gives options that can be run or
// throws a UsageError saying what is wrong; nothing else escapes, nothing is run and the process
// never exits. Most words are option names and typical values, so that values meet their options.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/settings.h"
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

// What a parse that succeeded promises the run.
void checkRunnable(const cli::Options& o) {
    if (o.raw) require(media::frameSizeFits(o.raw->w, o.raw->h));
    if (o.compareFrame) require(*o.compareFrame >= 0);
    const cli::ClusterOptions& cluster = o.cluster;
    if (cluster.command != cli::ClusterCommand::none) {
        require(!cluster.input.empty());
        if (cluster.command != cli::ClusterCommand::plan) require(!cluster.output.empty());
        if (cluster.command == cli::ClusterCommand::join) require(!cluster.parts.empty());
        require(cluster.count.parts >= 0 && cluster.count.framesPerPart >= 1);
    } else if (!o.printConfig && !o.describe && !o.demo) {
        require(!o.input.empty() && !o.output.empty());
    }
    // Read back over other values: every one the line carries comes back, debug stays as it was.
    SettingsSnapshot again = o.settings;
    for (const NumericSetting& setting : numericSettings)
        again.*setting.snapshotField = ~(o.settings.*setting.snapshotField);
    again.denoise = o.settings.denoise == 0 ? 1 : 0;
    require(cli::readConfigLine(cli::configLine(o.settings), again));
    for (const NumericSetting& setting : numericSettings) {
        require(again.*setting.snapshotField == o.settings.*setting.snapshotField);
    }
    require(again.denoise == o.settings.denoise && again.debug == o.settings.debug);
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
        const std::optional<cli::Options> options =
            cli::parseOptions(static_cast<int>(words.size()), argv.data());
        if (options) checkRunnable(*options);
    } catch (const media::UsageError& error) {
        require(error.what()[0] != '\0');
    }
    return 0;
}
