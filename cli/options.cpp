#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <iostream>
#include <vector>

#include "cli/settings.h"
#include "cli/usage_error.h"
#include "engine/kernels.h"
#include "flimmers/version.h"
#include "media/av/library_versions.h"
#include "media/frame_ends.h"

namespace cli {
namespace {

constexpr const char* settingsGroup = "Filter settings";
constexpr const char* outputGroup = "Output";

std::string rangeText(const NumericSetting& s) {
    return std::string(s.label) + ", " + std::to_string(s.minimum) + " to " + std::to_string(s.maximum) +
           " (default " + std::to_string(s.defaultValue) + ")";
}

// The text below the options; the extensions' encoders as encoder_choice.h has them.
std::string footer() {
    std::string text =
        "INPUT is any video FFmpeg reads; its first video stream is filtered and every other stream\n"
        "is copied unchanged. With --raw both are streams of packed BGRA frames and '-' is standard\n"
        "input or output; a video goes to standard output with --format. Frames are counted from 0.\n"
        "OUTPUT's container (its extension's, or --format's) picks the encoder, which starts from the\n"
        "options shown (--codec picks another, --encoder-option sets an option):\n";
    for (const media::ExtensionEncoder& row : media::extensionEncoders()) {
        text += " ";
        for (const std::string& extension : row.extensions) text += " ." + extension;
        if (row.extensions.empty()) text += " --codec " + row.encoder;
        text += ": " + row.label + ", " + row.encoder;
        for (const auto& [key, value] : row.defaults) text += " " + key + "=" + value;
        text += '\n';
    }
    text +=
        "  any other: the container's default encoder\n"
        "OUTPUT may be an image sequence such as out/%04d.png: one file per frame, numbered by the\n"
        "frame's index in the input. A single image (out.png) takes one frame: --frames N:N.\n"
        "--frames START:END writes frames START to END, both included, exactly as a run over the whole\n"
        "input gives them (frames past the input's end are simply not there; a range wholly past it\n"
        "is an error), so a long video can be split into ranges filtered anywhere and the outputs\n"
        "joined. With --frames on a video file only the video stream is written; flimmers join adds\n"
        "the other streams (see plan, join, submit).\n"
        "An existing output is replaced once the run has succeeded, keeping its permissions (and, for\n"
        "root, its owner); -n refuses it. A symbolic link is written through, and an output that is the\n"
        "input (by any name) is refused.\n"
        "Settings outside their ranges are clamped by the filter, with a warning.\n"
        "Exit status: 0 success, 1 the run failed, 2 a usage error, 128 + the signal when interrupted\n"
        "(130 for Ctrl-C), 141 when the reader of standard output has gone.\n";
    return text;
}

std::string versionText() {
    return std::string("flimmers ") + FLIMMERS_VERSION + "\n" + media::libraryVersions();
}

// A whole number in decimal, all of the text, within the range of T. CLI11 alone would read an
// empty value as 0 and saturate a 64-bit one that is out of range.
template <typename T>
std::optional<T> wholeNumber(const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

const CLI::Validator settingValue(
    [](std::string& text) {
        return wholeNumber<std::int32_t>(text) ? std::string()
                                               : "'" + text + "' is not a whole number within 32 bits";
    },
    "");

// What --cpu takes: every kernel level's name, then "auto".
std::vector<std::string> cpuChoices() {
    std::vector<std::string> names(std::begin(cpuLevelNames), std::end(cpuLevelNames));
    names.emplace_back("auto");
    return names;
}

// The help of --cpu, the levels named as cpuChoices() gives them: "a, b, c or auto".
std::string cpuHelp() {
    const std::vector<std::string> choices = cpuChoices();
    std::string names = choices.front();
    for (std::size_t i = 1; i + 1 < choices.size(); ++i) names += ", " + choices[i];
    return "Kernel level of the filter: " + names + " or " + choices.back() +
           " (the best this CPU runs); every level gives the same output";
}

// What CLI11 fills for the options of a filter run, read into a FilterCommand once the words are
// parsed: the command itself for the options taken as they are, and the rest as given.
struct FilterValues {
    FilterCommand command;
    std::string rawText;
    CLI::Option* raw = nullptr;
    bool noLag = false;
    std::string config;
    CLI::Option* configOption = nullptr;
    std::array<std::int32_t, numericSettings.size()> values{};
    std::array<CLI::Option*, numericSettings.size()> valueOptions{};
    bool denoise = false;
    bool noDenoise = false;
    CLI::Option* denoiseOption = nullptr;
    CLI::Option* noDenoiseOption = nullptr;
    bool debug = false;
    bool printConfig = false;
    bool describe = false;
    std::pair<std::string, std::string> compare;
    CLI::Option* compareOption = nullptr;
    CLI::Option* format = nullptr;
    bool noOverwrite = false;
    CLI::Option* codec = nullptr;
    std::vector<std::string> encoderOptions;
    CLI::Option* encoderOption = nullptr;
    std::string cpu = "auto";
    std::string framesText;
    CLI::Option* framesOption = nullptr;
};

void addInputOptions(CLI::App& app, FilterValues& v) {
    app.add_option("INPUT", v.command.input, "Video file to filter");
    app.add_option("OUTPUT", v.command.output,
                   "Video file to write (written under a temporary name, then renamed)");
    v.raw = app.add_option("--raw", v.rawText, "INPUT and OUTPUT are raw packed BGRA frames of WxH pixels")
                ->type_name("WxH");
    app.add_flag("--no-lag-compensation", v.noLag,
                 "Write every call's output as the filter returns it (the first two frames black, no flush)");
    app.add_option("--module", v.command.modulePath,
                   "The filter module to load (default: flimmers.so beside flimmers)")
        ->type_name("PATH");
}

void addSettingsOptions(CLI::App& app, FilterValues& v) {
    v.configOption = app.add_option("--config", v.config,
                                    "Settings as a saved script line, e.g. 'Config(12,64,192,12,48,7,1)'; "
                                    "the options below override its values")
                         ->type_name("LINE")
                         ->group(settingsGroup);
    for (std::size_t i = 0; i < numericSettings.size(); ++i) {
        const NumericSetting& s = numericSettings[i];
        v.valueOptions[i] = app.add_option(std::string("--") + s.option, v.values[i], rangeText(s))
                                ->type_name("N")
                                ->check(settingValue)
                                ->group(settingsGroup);
    }
    v.denoiseOption =
        app.add_flag("--denoise", v.denoise, "Average steady pixels over two frames (default on)")
            ->group(settingsGroup);
    v.noDenoiseOption =
        app.add_flag("--no-denoise", v.noDenoise, "Leave steady pixels as they are")->group(settingsGroup);
    app.add_flag("--debug", v.debug,
                 "Paint the filter's decisions in false colours instead of repairing (default off)")
        ->group(settingsGroup);
    app.add_flag("--print-config", v.printConfig, "Print the script line for these settings and exit");
    app.add_flag("--describe", v.describe, "Print the filter's description of these settings and exit");
}

void addOutputOptions(CLI::App& app, FilterValues& v) {
    v.compareOption = app.add_option("--compare", v.compare,
                                     "Write frame N as a PNG of three panels: input, output, debug view")
                          ->type_name("N FILE.png")
                          ->group(outputGroup);
    app.add_option("--stats", v.command.statsPath,
                   "Write one line per frame: index, pixels the filter changed")
        ->type_name("FILE.csv")
        ->group(outputGroup);
    v.format = app.add_option("--format", v.command.format,
                              "Container for OUTPUT instead of the extension's, as FFmpeg names it "
                              "(e.g. matroska); needed for a video on standard output ('-')")
                   ->type_name("NAME")
                   ->group(outputGroup);
    app.add_flag("-n,--no-overwrite", v.noOverwrite,
                 "Refuse an output that exists already (by default it is replaced, "
                 "once the run has succeeded)")
        ->group(outputGroup);
    v.codec = app.add_option("--codec", v.command.codec, "Encoder for OUTPUT instead of the extension's")
                  ->type_name("NAME")
                  ->group(outputGroup);
    v.encoderOption =
        app.add_option("--encoder-option", v.encoderOptions, "An encoder option, repeatable, e.g. crf=18")
            ->type_name("KEY=VALUE")
            ->allow_extra_args(false)
            ->group(outputGroup);
}

void addRunOptions(CLI::App& app, FilterValues& v) {
    app.add_option("--cpu", v.cpu, cpuHelp())->type_name("LEVEL")->check(CLI::IsMember(cpuChoices()));
    v.framesOption = app.add_option("--frames", v.framesText,
                                    "Write only frames START to END (both included), bit for bit as "
                                    "the whole run gives them")
                         ->type_name("START:END");
    app.add_option("--jobs", v.command.jobs,
                   "Filter N ranges of a raw input file at once, each with its own filter; "
                   "the output is the same for every N")
        ->type_name("N")
        ->check(CLI::Range(1, 256));
    app.add_option("--chunk", v.command.chunkFrames,
                   "Frames per range with --jobs (default: as many as about 1 GiB "
                   "for all jobs together holds, 32 to 512)")
        ->type_name("N")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 30));
    app.add_flag("-q,--quiet", v.command.quiet, "No progress line and no summary");
}

// Options that contradict each other, whatever the command.
void refuseContradictions(const FilterValues& v) {
    if (v.raw->count() > 0 &&
        (v.codec->count() > 0 || v.encoderOption->count() > 0 || v.format->count() > 0)) {
        throw UsageError("--codec, --encoder-option and --format have no use with --raw");
    }
    if (v.denoiseOption->count() > 0 && v.noDenoiseOption->count() > 0) {
        throw UsageError("--denoise and --no-denoise contradict each other");
    }
}

// The settings: the defaults, then --config, then the single settings options.
SettingsSnapshot readSettings(const FilterValues& v) {
    SettingsSnapshot settings = defaultSettings();
    if (*v.configOption && !readConfigLine(v.config, settings)) {
        throw UsageError("--config " + v.config +
                         ": expected a script line such as Config(12,64,192,12,48,7,1)");
    }
    for (std::size_t i = 0; i < numericSettings.size(); ++i) {
        if (*v.valueOptions[i]) settings.*numericSettings[i].snapshotField = v.values[i];
    }
    if (v.denoise) settings.denoise = 1;
    if (v.noDenoise) settings.denoise = 0;
    settings.debug = v.debug ? 1 : 0;
    return settings;
}

std::optional<CompareRequest> readCompare(const FilterValues& v) {
    if (!*v.compareOption) return std::nullopt;
    const std::optional<std::int64_t> frame = wholeNumber<std::int64_t>(v.compare.first);
    if (!frame) throw UsageError("--compare " + v.compare.first + ": expected a frame number");
    if (*frame < 0) throw UsageError("--compare " + v.compare.first + ": no such frame");
    return CompareRequest{*frame, v.compare.second};
}

// The filter run's options read into its command, each value checked as it is read.
FilterCommand readFilterOptions(const FilterValues& v) {
    FilterCommand c = v.command;
    c.cpuRequest = cpuRequestNamed(v.cpu);
    c.compensateLag = !v.noLag;
    if (v.noOverwrite) c.existingOutputs = media::ExistingOutput::refuse;
    if (*v.raw) c.raw = parseRawSize(v.rawText);
    if (*v.framesOption) c.frames = parseFrameRange(v.framesText);
    c.settings = readSettings(v);
    c.compare = readCompare(v);
    c.encoderOptions = media::parseEncoderOptions(v.encoderOptions);
    return c;
}

// The checks of a filter run that only make sense once every option is known.
void checkFilterRun(const FilterCommand& c) {
    if (c.input.empty() || c.output.empty()) throw UsageError("INPUT and OUTPUT are required (see --help)");
    if ((c.frames || c.jobs > 1) && !c.compensateLag) {
        throw UsageError("--frames and --jobs need lag compensation (no --no-lag-compensation)");
    }
    if ((c.frames || c.jobs > 1) && c.compare)
        throw UsageError("--compare takes a whole run: no --frames or --jobs");
    if (c.jobs > 1 && !c.raw)
        throw UsageError("--jobs takes a raw input file (--raw), readable at any frame");
    if (!c.raw && c.output == "-" && c.format.empty()) {
        throw UsageError("writing a video to standard output ('-') takes --format NAME, or --raw frames");
    }
}

CLI::App* addDemoCommand(CLI::App& app, std::string& dir) {
    CLI::App* demo = app.add_subcommand(
        "demo", "Make a synthetic clip with known specks, filter it and measure the result");
    demo->add_option("DIR", dir,
                     "Directory for the clips and the comparison (default: a fresh ./flimmers-demo)");
    demo->fallthrough();
    return demo;
}

DemoCommand demoCommand(std::string dir, const FilterCommand& run) {
    if (!run.input.empty() || run.raw || run.compare || !run.statsPath.empty() || !run.codec.empty() ||
        !run.encoderOptions.empty() || !run.compensateLag) {
        throw UsageError("demo takes a directory, the filter settings, --module and --quiet only");
    }
    return DemoCommand{std::move(dir), run};
}

// What CLI11 fills for `flimmers tune`; the filter settings, --module and --cpu are the filter
// run's options.
struct TuneValues {
    TuneCommand command;
    bool noBrowser = false;
    CLI::App* app = nullptr;
};

void addTuneCommand(CLI::App& app, TuneValues& v) {
    v.app =
        app.add_subcommand("tune",
                           "Serve a page for choosing the settings on INPUT: its frames before and after, "
                           "the debug view, the repairs of every frame");
    v.app->add_option("INPUT", v.command.input, "Video file to tune the settings on")->required();
    v.app
        ->add_option("--bind", v.command.address,
                     "Address to listen on (default 127.0.0.1; any other lets other machines ask)")
        ->type_name("ADDR");
    v.app->add_option("--port", v.command.port, "Port to listen on (default: a free one)")
        ->type_name("N")
        ->check(CLI::Range(1, 65535));
    v.app->add_flag("--no-browser", v.noBrowser, "Print the page's address without opening a browser");
    v.app
        ->add_option("--cache", v.command.cacheMegabytes,
                     "Megabytes of decoded frames kept around the frame shown (default 1024)")
        ->type_name("MB")
        ->check(CLI::Range(64, 1 << 20));
    v.app->fallthrough();
}

TuneCommand tuneCommand(const TuneValues& v, const FilterCommand& run) {
    if (!run.input.empty() || run.raw || run.compare || !run.statsPath.empty() || !run.codec.empty() ||
        !run.encoderOptions.empty() || !run.compensateLag || run.frames || run.jobs > 1) {
        throw UsageError("tune takes INPUT, the filter settings, --module, --cpu and its own options only");
    }
    TuneCommand command = v.command;
    command.settings = run.settings;
    command.settings.debug = 0;
    command.modulePath = run.modulePath;
    command.cpuRequest = run.cpuRequest;
    command.openBrowser = !v.noBrowser;
    return command;
}

// Parses the words into `app`'s options. False after printing --help or --version.
bool parseWords(CLI::App& app, int argc, const char* const* argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << '\n';
        return false;
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            std::cout << app.help();
            return false;
        }
        throw UsageError(e.what());
    }
    return true;
}

}  // namespace

RawSize parseRawSize(const std::string& text) {
    const auto x = text.find_first_of("xX");
    RawSize size;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const bool parsed = x != std::string::npos &&
                        std::from_chars(begin, begin + x, size.w).ptr == begin + x && x > 0 &&
                        std::from_chars(begin + x + 1, end, size.h).ptr == end && x + 1 < text.size();
    if (!parsed) throw UsageError("--raw " + text + ": expected WxH, e.g. 320x240");
    if (!media::frameSizeFits(size.w, size.h))
        throw UsageError("--raw " + text + ": not a frame size the filter can take");
    return size;
}

pipeline::FrameRange parseFrameRange(const std::string& text) {
    const auto colon = text.find(':');
    pipeline::FrameRange range;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const bool parsed = colon != std::string::npos && colon > 0 && colon + 1 < text.size() &&
                        std::from_chars(begin, begin + colon, range.first).ptr == begin + colon &&
                        std::from_chars(begin + colon + 1, end, range.last).ptr == end;
    if (!parsed) throw UsageError("--frames " + text + ": expected START:END, e.g. 100:199");
    if (range.first < 0 || range.last < range.first) {
        throw UsageError("--frames " + text + ": START and END must satisfy 0 <= START <= END");
    }
    return range;
}

std::optional<Command> parseCommand(int argc, const char* const* argv) {
    CLI::App app{"Removes flimmers, one-frame brightness specks, from a video.", "flimmers"};
    app.footer(footer());
    app.set_version_flag("--version", versionText(),
                         "Print the version of flimmers and of FFmpeg's libraries and exit");
    FilterValues filter;
    addInputOptions(app, filter);
    addSettingsOptions(app, filter);
    addOutputOptions(app, filter);
    addRunOptions(app, filter);
    std::string demoDir;
    const CLI::App* demo = addDemoCommand(app, demoDir);
    ClusterValues cluster;
    addClusterCommands(app, cluster);
    TuneValues tune;
    addTuneCommand(app, tune);
    if (!parseWords(app, argc, argv)) return std::nullopt;

    refuseContradictions(filter);
    if (std::optional<ClusterCommand> named = clusterCommand(app, cluster)) {
        return std::visit([](auto& command) -> Command { return std::move(command); }, *named);
    }
    const FilterCommand run = readFilterOptions(filter);
    if (filter.printConfig || filter.describe) {
        return PrintSettingsCommand{run.settings, run.modulePath, filter.printConfig, filter.describe};
    }
    if (demo->parsed()) return demoCommand(demoDir, run);
    if (tune.app->parsed()) return tuneCommand(tune, run);
    checkFilterRun(run);
    return run;
}

}  // namespace cli
