/*
 * Turns the program's words into one typed command, and describes the same options for the help,
 * the man page and the completion. Declaration binds CLI11 options to plain value structs;
 * parseCommand parses into them and then reads them into the command to run. The checks come in
 * stages: contradictions first, then options that would do nothing, then each value as it is read,
 * and last the rules of a complete filter run. CLI11 writes through references to the value
 * fields, so a Declaration has to stay where it was built while it parses.
 */
#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <vector>

#include "cli/help/bash_completion.h"
#include "cli/help/command_help.h"
#include "cli/help/man_page.h"
#include "cli/settings.h"
#include "cli/usage_error.h"
#include "engine/kernels.h"
#include "flimmers/version.h"
#include "media/av/errors.h"
#include "media/av/library_versions.h"
#include "media/frame_ends.h"

namespace cli {
namespace {

// CLI11 groups options by this text, so functions that declare options separately, such as
// addInputOptions and addInputHandlingOptions, share a group by passing the same constant.
constexpr const char* inputGroup = "Input";
constexpr const char* settingsGroup = "Filter settings";
constexpr const char* outputGroup = "Output";
constexpr const char* runGroup = "Run";
constexpr const char* programGroup = "Program";
// These two words are both what --progress accepts and what the later checks compare progressText
// with.
constexpr const char* autoProgress = "auto";
constexpr const char* plainProgress = "plain";

// What each numeric setting does, in the order of numericSettings.
constexpr std::array<const char*, numericSettings.size()> settingMeanings{{
    "luma difference below which two samples of a pixel count as equal; a jump of more than twice it "
    "makes a candidate; 0 switches detection off",
    "a candidate darker than this, whose neighbour frame is much brighter, scores as a dark speck",
    "a candidate brighter than this, whose neighbour frame is much darker, scores as a bright speck",
    "channel difference below which a speck counts as grey",
    "most repairs one row or one column may hold; more undoes them",
    "frames of history that must agree before a pixel counts as stable",
}};

// Text and table row belong together by position alone, so reordering numericSettings means
// reordering settingMeanings too. A row added there needs a text here: a shorter initialiser still
// compiles and leaves a null pointer at the end. `i` must be below numericSettings.size().
std::string settingHelp(std::size_t i) {
    const NumericSetting& s = numericSettings[i];
    return std::string(s.label) + ": " + settingMeanings[i] + " (" + std::to_string(s.minimum) + " to " +
           std::to_string(s.maximum) + ", default " + std::to_string(s.defaultValue) + ")";
}

// An option's whole numbers from `lowest` to `highest`: checked, and said in its help.
template <typename T>
CLI::Option* ranged(CLI::Option* option, T lowest, T highest, const std::string& byDefault) {
    // Both ends are accepted. The validator's own description is emptied because the range is
    // written into the option's help below, together with the default.
    option->check(CLI::Range(lowest, highest).description(""));
    // Appends to the description the option already has, so the option must be declared with its
    // text first, and passed through here once.
    return option->description(option->get_description() + " (" + std::to_string(lowest) + " to " +
                               std::to_string(highest) + ", default " + byDefault + ")");
}

// The text below the options; the extensions' encoders as encoder_choice.h has them.
std::string footer() {
    std::string text =
        "INPUT is any video FFmpeg reads; its first video stream is filtered and every other stream\n"
        "is copied unchanged. With --raw both are streams of packed BGRA frames and '-' is standard\n"
        "input or output; a video goes to standard output with --format. Frames are counted from 0.\n"
        "OUTPUT's container (its extension's, or --format's) picks the encoder, which starts from the\n"
        "options shown (--codec picks another, --encoder-option sets an option):\n";
    // The encoder lines are built from the media library's own table, so a changed default encoder
    // option shows in the help without an edit here.
    for (const media::ExtensionEncoder& row : media::extensionEncoders()) {
        text += " ";
        for (const std::string& extension : row.extensions) text += " ." + extension;
        // A row without extensions is listed by the --codec words that pick it.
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
        "the other streams (see plan, join, submit) to parts written with --manifest.\n"
        "An existing output is replaced once the run has succeeded, keeping its permissions (and, for\n"
        "root, its owner); -n refuses it. A symbolic link is written through, and an output that is the\n"
        "input (by any name) is refused.\n"
        "Settings outside their ranges are clamped by the filter, with a warning.";
    return text;
}

std::string versionText() {
    return std::string("flimmers ") + FLIMMERS_VERSION + "\n" + media::libraryVersions();
}

// A whole number in decimal, all of the text, within the range of T. CLI11 alone would read an
// empty value as 0 and saturate a 64-bit one that is out of range.
template <typename T>
std::optional<T> wholeNumber(const std::string& text) {
    // from_chars skips no spaces, takes no plus sign and stops at the first character it cannot
    // use. "12x" stops before the x, so stop differs from end and the text is refused; 3000000000
    // read as a 32-bit signed number fails with a range error instead of wrapping.
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// To CLI11 an empty string means the value is accepted, and any other text is the error message.
// Only the form and the 32 bits are checked: a number outside the setting's own range passes, for
// the filter to clamp with a warning.
const CLI::Validator settingValue(
    [](std::string& text) {
        return wholeNumber<std::int32_t>(text) ? std::string()
                                               : "'" + text + "' is not a whole number within 32 bits";
    },
    "");

// What --cpu takes: every kernel level's name, then "auto".
std::vector<std::string> cpuChoices() {
    // "auto" has to stay last, because cpuHelp() takes the final entry as the one to put after
    // "or".
    std::vector<std::string> names(std::begin(cpuLevelNames), std::end(cpuLevelNames));
    names.emplace_back("auto");
    return names;
}

// The help of --cpu, the levels named as cpuChoices() gives them: "a, b, c or auto".
std::string cpuHelp() {
    const std::vector<std::string> choices = cpuChoices();
    std::string names = choices.front();
    // Stops one short of the end, since the last choice is joined with "or" below. With the
    // choices a, b, c and auto it adds b and c to the a already there.
    for (std::size_t i = 1; i + 1 < choices.size(); ++i) names += ", " + choices[i];
    return "Kernel level of the filter: " + names + " or " + choices.back() +
           " (the best this CPU runs); every level gives the same output (default auto)";
}

// What CLI11 fills for the options of a filter run, read into a FilterCommand once the words are
// parsed: the command itself for the options taken as they are, and the rest as given.
struct FilterValues {
    // Options bound straight into this command need no further reading. The CLI::Option pointers
    // beside the other values are kept where later code must know whether an option was given at
    // all, which a value equal to the default cannot show. They are null until the add functions
    // have run.
    FilterCommand command;
    std::string rawText;
    CLI::Option* raw = nullptr;
    bool noLag = false;
    std::string config;
    CLI::Option* configOption = nullptr;
    // An entry counts only when the option at the same index in valueOptions was given; the zeros
    // here are not the settings' defaults, which readSettings takes from defaultSettings().
    std::array<std::int32_t, numericSettings.size()> values{};
    std::array<CLI::Option*, numericSettings.size()> valueOptions{};
    bool denoise = false;
    bool noDenoise = false;
    CLI::Option* denoiseOption = nullptr;
    CLI::Option* noDenoiseOption = nullptr;
    bool debug = false;
    bool printConfig = false;
    bool describe = false;
    // The frame number is kept as text, so that readCompare can check it with wholeNumber and
    // quote the word as typed in its error.
    std::pair<std::string, std::string> compare;
    CLI::Option* compareOption = nullptr;
    CLI::Option* format = nullptr;
    bool noOverwrite = false;
    CLI::Option* codec = nullptr;
    std::vector<std::string> encoderOptions;
    CLI::Option* encoderOption = nullptr;
    std::vector<std::string> muxerOptions;
    CLI::Option* muxerOption = nullptr;
    CLI::Option* allowExperimental = nullptr;
    // Passed on to cpuRequestNamed even when --cpu is not given, so the default must itself be one
    // of the names the option accepts.
    std::string cpu = "auto";
    std::string framesText;
    CLI::Option* framesOption = nullptr;
    std::int64_t startNumber = 0;
    CLI::Option* startNumberOption = nullptr;
    CLI::Option* jobs = nullptr;
    CLI::Option* chunk = nullptr;
    CLI::Option* quiet = nullptr;
    std::string progressText = autoProgress;
    CLI::Option* progress = nullptr;
    CLI::Option* progressInterval = nullptr;
};

void addInputOptions(CLI::App& app, FilterValues& v) {
    // INPUT and OUTPUT are not marked as required, because --print-config, --describe and the
    // subcommands go without them. checkFilterRun asks for them once it is known that a filter run
    // is meant.
    app.add_option("INPUT", v.command.input, "Video file to filter ('-': standard input)");
    app.add_option("OUTPUT", v.command.output,
                   "Video file to write, under a temporary name until the run has succeeded "
                   "('-': standard output)");
    // The size arrives as plain text and parseRawSize takes it apart after parsing, so its errors
    // quote the text given.
    v.raw = app.add_option("--raw", v.rawText, "INPUT and OUTPUT are raw packed BGRA frames of WxH pixels")
                ->type_name("WxH")
                ->group(inputGroup);
    app.add_flag("--no-lag-compensation", v.noLag,
                 "Write every call's output as the filter returns it (the first two frames black, no flush)")
        ->group(inputGroup);
    app.add_option("--module", v.command.modulePath,
                   "The filter module to load (default: flimmers.so beside flimmers)")
        ->type_name("PATH")
        ->group(inputGroup);
}

void addSettingsOptions(CLI::App& app, FilterValues& v) {
    v.configOption = app.add_option("--config", v.config,
                                    "Settings as a saved script line, e.g. 'Config(12,64,192,12,48,7,1)'; "
                                    "the options below override its values")
                         ->type_name("LINE")
                         ->group(settingsGroup);
    // The options come from the table, so a new numeric setting gets its option, its check and its
    // help from its row and its text in settingMeanings. The same index ties together the row, the
    // value and the option.
    for (std::size_t i = 0; i < numericSettings.size(); ++i) {
        const NumericSetting& s = numericSettings[i];
        v.valueOptions[i] = app.add_option(std::string("--") + s.option, v.values[i], settingHelp(i))
                                ->type_name("N")
                                ->check(settingValue)
                                ->group(settingsGroup);
    }
    // --denoise and --no-denoise fill separate flags, so that refuseContradictions can see both
    // given, and readSettings can see neither given and leave the value of --config alone.
    v.denoiseOption = app.add_flag("--denoise", v.denoise,
                                   std::string("Average steady pixels over two frames (default ") +
                                       (denoiseDefault != 0 ? "on" : "off") + ")")
                          ->group(settingsGroup);
    v.noDenoiseOption =
        app.add_flag("--no-denoise", v.noDenoise, "Leave steady pixels as they are")->group(settingsGroup);
    app.add_flag("--debug", v.debug,
                 "Paint the filter's decisions in false colours instead of repairing (default off)")
        ->group(settingsGroup);
    app.add_flag("--print-config", v.printConfig, "Print the script line for these settings and exit")
        ->group(settingsGroup);
    app.add_flag("--describe", v.describe, "Print the filter's description of these settings and exit")
        ->group(settingsGroup);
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
    // An option bound to a vector would otherwise go on taking the words after it: in
    // "--encoder-option crf=18 in.mkv out.mkv" the file names would become encoder options. With
    // allow_extra_args(false) each use takes one word, and repeating the option adds to the list.
    v.encoderOption =
        app.add_option("--encoder-option", v.encoderOptions, "An encoder option, repeatable, e.g. crf=18")
            ->type_name("KEY=VALUE")
            ->allow_extra_args(false)
            ->group(outputGroup);
    v.muxerOption = app.add_option("--muxer-option", v.muxerOptions,
                                   "A container option, repeatable, e.g. movflags=+faststart")
                        ->type_name("KEY=VALUE")
                        ->allow_extra_args(false)
                        ->group(outputGroup);
    v.allowExperimental = app.add_flag("--allow-experimental", v.command.allowExperimental,
                                       "Let the encoder and container write what FFmpeg calls "
                                       "experimental (its -strict -2), e.g. FLAC in MP4")
                              ->group(outputGroup);
}

void addRunOptions(CLI::App& app, FilterValues& v) {
    // IsMember refuses an unknown level during parsing, so cpuRequestNamed is given a name from
    // cpuChoices().
    app.add_option("--cpu", v.cpu, cpuHelp())
        ->type_name("LEVEL")
        ->check(CLI::IsMember(cpuChoices()))
        ->group(runGroup);
    v.framesOption = app.add_option("--frames", v.framesText,
                                    "Write only frames START to END (both included), bit for bit as "
                                    "the whole run gives them")
                         ->type_name("START:END")
                         ->group(runGroup);
    app.add_flag("--manifest", v.command.manifest,
                 "With --frames: once OUTPUT is written, write OUTPUT.manifest beside it, which "
                 "flimmers join and submit check (the input, settings, range, version and packets)")
        ->group(runGroup);
    // The default shown is read from a fresh FilterCommand, so the help follows when the member's
    // initialiser changes.
    v.jobs = ranged(app.add_option("--jobs", v.command.jobs,
                                   "Filter N ranges of a raw input file at once, each with its own filter; "
                                   "the output is the same for every N")
                        ->type_name("N")
                        ->group(runGroup),
                    1, 256, std::to_string(FilterCommand{}.jobs));
    // No single number can be shown as the default, so the rule is given in words. Both limits are
    // spelled as std::int64_t because ranged() deduces one type from the two; the upper one is
    // 1,073,741,824 frames.
    v.chunk = ranged(app.add_option("--chunk", v.command.chunkFrames, "Frames per range with --jobs")
                         ->type_name("N")
                         ->group(runGroup),
                     std::int64_t{1}, std::int64_t{1} << 30,
                     "as many as about 1 GiB for all jobs together holds, 32 to 512");
    v.quiet = app.add_flag("-q,--quiet", v.command.quiet,
                           "No progress and no summary; warnings and errors still show")
                  ->group(runGroup);
    v.progress = app.add_option("--progress", v.progressText,
                                "auto: one line redrawn on a terminal, nothing elsewhere; plain: a line "
                                "every --progress-interval seconds, for a log (default auto)")
                     ->type_name("STYLE")
                     ->check(CLI::IsMember({autoProgress, plainProgress}))
                     ->group(runGroup);
    // Accepted by the parser with either style of progress; refuseIdleOptions afterwards turns it
    // down unless the style is plain.
    v.progressInterval = ranged(app.add_option("--progress-interval", v.command.progressSeconds,
                                               "Seconds between the lines of --progress plain")
                                    ->type_name("SECONDS")
                                    ->group(runGroup),
                                1, 3600, std::to_string(FilterCommand{}.progressSeconds));
}

// How damaged input and the numbers of image sequences are taken.
void addInputHandlingOptions(CLI::App& app, FilterValues& v) {
    app.add_flag("--salvage", v.command.salvage,
                 "Go on past damaged video data as FFmpeg does, with the frames concealed or lost, "
                 "and say where (by default the run stops there and writes nothing)")
        ->group(inputGroup);
    app.add_flag("--allow-gaps", v.command.allowGaps,
                 "Read an input image sequence across gaps in its numbering (by default a gap is an error)")
        ->group(inputGroup);
    // Bound to a plain number beside the command. readFilterOptions copies it over only when the
    // option was given, so that an absent one still leaves the choice to the input sequence's own
    // numbers.
    v.startNumberOption = ranged(
        app.add_option("--start-number", v.startNumber, "Number an output image sequence's files from N")
            ->type_name("N")
            ->group(outputGroup),
        std::int64_t{0}, std::int64_t{1} << 40, "the input sequence's own numbers, else 1");
}

// Options that contradict each other, whatever the command.
void refuseContradictions(const FilterValues& v) {
    // The counts are tested rather than the values, because an option given with an empty or
    // default value has still been given. The pointers must be set, so this runs on values whose
    // options have all been declared.
    if (v.raw->count() > 0 &&
        (v.codec->count() > 0 || v.encoderOption->count() > 0 || v.format->count() > 0 ||
         v.muxerOption->count() > 0 || v.allowExperimental->count() > 0)) {
        throw UsageError(
            "--codec, --encoder-option, --muxer-option, --allow-experimental and --format have no use with "
            "--raw");
    }
    if (v.denoiseOption->count() > 0 && v.noDenoiseOption->count() > 0) {
        throw UsageError("--denoise and --no-denoise contradict each other");
    }
    if (v.quiet->count() > 0 && v.progressText == plainProgress)
        throw UsageError("--quiet and --progress plain contradict each other");
}

// The settings: the defaults, then --config, then the single settings options.
SettingsSnapshot readSettings(const FilterValues& v) {
    // Later steps overwrite earlier ones, so the order is the precedence: a setting's own option
    // beats the value in --config, which beats the default.
    SettingsSnapshot settings = defaultSettings();
    // An option in a condition tells whether it was given. Without --config the line is not read
    // and the defaults stand.
    if (*v.configOption && !readConfigLine(v.config, settings)) {
        throw UsageError("--config " + v.config +
                         ": expected a script line such as Config(12,64,192,12,48,7,1)");
    }
    for (std::size_t i = 0; i < numericSettings.size(); ++i) {
        if (*v.valueOptions[i]) settings.*numericSettings[i].snapshotField = v.values[i];
    }
    // At most one of the two is set, as parseCommand has already refused both together. With
    // neither, the value from --config or the default stays.
    if (v.denoise) settings.denoise = 1;
    if (v.noDenoise) settings.denoise = 0;
    // Set from the flag alone, whatever came before, since the script line does not carry it.
    settings.debug = v.debug ? 1 : 0;
    return settings;
}

std::optional<CompareRequest> readCompare(const FilterValues& v) {
    if (!*v.compareOption) return std::nullopt;
    // A word that is no number and a negative number get different messages: "x" stops at this
    // check, while "-1" is a whole number and fails at the next.
    const std::optional<std::int64_t> frame = wholeNumber<std::int64_t>(v.compare.first);
    if (!frame) throw UsageError("--compare " + v.compare.first + ": expected a frame number");
    if (*frame < 0) throw UsageError("--compare " + v.compare.first + ": no such frame");
    // The comparison is written as a PNG whatever the name says: the name must say so too.
    std::string extension = std::filesystem::path(v.compare.second).extension().string();
    // tolower is undefined for negative values, which a plain char may hold for bytes outside
    // ASCII, hence the unsigned char. "frame.PNG" passes as ".png"; a file named just ".png" has
    // no extension to std::filesystem and is refused.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".png") {
        throw UsageError("--compare " + v.compare.first + " " + v.compare.second +
                         ": the comparison image is a PNG; give it a name ending in .png");
    }
    return CompareRequest{*frame, v.compare.second};
}

// The filter run's options read into its command, each value checked as it is read.
FilterCommand readFilterOptions(const FilterValues& v) {
    // Starts from the values CLI11 wrote directly and adds those that need parsing or translating.
    // The order of the lines decides which error is reported when several values are bad: a wrong
    // --raw comes before a wrong --frames, and both come before --compare.
    FilterCommand c = v.command;
    c.cpuRequest = cpuRequestNamed(v.cpu);
    c.compensateLag = !v.noLag;
    c.plainProgress = v.progressText == plainProgress;
    if (v.noOverwrite) c.existingOutputs = media::ExistingOutput::refuse;
    // The next three fields are optionals set only for options that were given. Their being empty
    // is how checkFilterRun, the subcommands and the plan learn that the option was absent.
    if (*v.raw) c.raw = parseRawSize(v.rawText);
    if (*v.framesOption) c.frames = parseFrameRange(v.framesText);
    if (*v.startNumberOption) c.startNumber = v.startNumber;
    c.settings = readSettings(v);
    c.compare = readCompare(v);
    c.encoderOptions = media::parseOptionItems(v.encoderOptions, media::OptionOwner::encoder);
    c.muxerOptions = media::parseOptionItems(v.muxerOptions, media::OptionOwner::muxer);
    return c;
}

// The checks of a filter run that only make sense once every option is known.
void checkFilterRun(const FilterCommand& c) {
    // An empty word counts as missing here, the same as no word at all.
    if (c.input.empty() || c.output.empty()) throw UsageError("a filter run takes INPUT and OUTPUT");
    // The tests ask for more than one job, so --jobs 1 passes as if the option were absent: it
    // needs neither raw input nor lag compensation.
    if ((c.frames || c.jobs > 1) && !c.compensateLag) {
        throw UsageError("--frames and --jobs need lag compensation (no --no-lag-compensation)");
    }
    if ((c.frames || c.jobs > 1) && c.compare)
        throw UsageError("--compare takes a whole run: no --frames or --jobs");
    if (c.jobs > 1 && !c.raw)
        throw UsageError("--jobs takes a raw input file (--raw), readable at any frame");
    // The manifest is written beside OUTPUT and holds a fingerprint of INPUT, so both have to be
    // named files; '-' has no place beside it and nothing to open again.
    if (c.manifest && (!c.frames || c.raw || c.input == "-" || c.output == "-"))
        throw UsageError("--manifest takes a --frames run from a video file into a file");
    // Standard output has no file extension to choose a container by, so a video needs the name
    // spelled out.
    if (!c.raw && c.output == "-" && c.format.empty()) {
        throw UsageError("writing a video to standard output ('-') takes --format NAME, or --raw frames");
    }
}

CLI::App* addDemoCommand(CLI::App& app, std::string& dir) {
    CLI::App* demo = app.add_subcommand(
        "demo", "Make a synthetic clip with known specks, filter it and measure the result");
    demo->add_option("DIR", dir,
                     "Directory for the clips and the comparison, relative to the current one "
                     "(default: a fresh ./flimmers-demo)");
    // Lets words after "demo" that the subcommand does not know be matched against the program's
    // own options, so that the filter settings may follow the command's name. What demo cannot use
    // is sorted out later, in demoCommand.
    demo->fallthrough();
    demo->footer(
        "The clip is 4 seconds of 320x240 at 25 frames a second, with 56 one-frame grey specks at known\n"
        "places. DIR receives input.mkv, output.mkv and compare.png; the filter settings, --module\n"
        "and --quiet of a filter run apply.");
    return demo;
}

// Declared for the help, the man page and the completion; parseCommand reads its words itself,
// since CLI11 would take a command's name after it for that command.
CLI::App* addHelpCommand(CLI::App& app) {
    CLI::App* help = app.add_subcommand("help", "Show the options of flimmers or of one of its commands");
    // Bound to no variable: the option exists only to be described.
    help->add_option("COMMAND", "The command whose options to show");
    return help;
}

// Whether the words name an input, a side output, or the output's encoding or its frames' lag:
// what a command that makes its own input and outputs (demo, tune) has no use for.
bool namesInputOrOutput(const FilterCommand& run) {
    // Needed because the parser accepts the filter run's options together with a subcommand.
    // OUTPUT has no test of its own, as positional words are filled in order and INPUT comes
    // first. tuneCommand adds tests for the range, the jobs, the start number and the manifest.
    return !run.input.empty() || run.raw || run.compare || !run.statsPath.empty() || !run.codec.empty() ||
           !run.encoderOptions.empty() || !run.muxerOptions.empty() || run.allowExperimental ||
           !run.compensateLag;
}

DemoCommand demoCommand(std::string dir, const FilterCommand& run) {
    if (namesInputOrOutput(run)) {
        throw UsageError("demo takes a directory, the filter settings, --module and --quiet only", "demo");
    }
    // The whole filter command goes along, since the demo takes its settings, module and quietness
    // from it.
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
    // This INPUT belongs to the subcommand and fills the TuneCommand, not the filter run's input,
    // so namesInputOrOutput does not mistake it for one. It is required only when tune is the
    // command used.
    v.app->add_option("INPUT", v.command.input, "Video file to tune the settings on")->required();
    v.app
        ->add_option("--bind", v.command.address,
                     "Address to listen on (default 127.0.0.1; any other lets other machines ask)")
        ->type_name("ADDR");
    // The port 0 cannot be asked for; leaving the option out is the way to get a free port.
    v.app->add_option("--port", v.command.port, "Port to listen on (default: a free one)")
        ->type_name("N")
        ->check(CLI::Range(1, 65535).description(""));
    v.app->add_flag("--no-browser", v.noBrowser, "Print the page's address without opening a browser");
    // The upper limit, 1 << 20 megabytes, is 1,048,576.
    ranged(v.app
               ->add_option("--cache", v.command.cacheMegabytes,
                            "Megabytes of decoded frames kept around the frame shown")
               ->type_name("MB"),
           64, 1 << 20, std::to_string(TuneCommand{}.cacheMegabytes));
    v.app->fallthrough();
}

TuneCommand tuneCommand(const TuneValues& v, const FilterCommand& run) {
    // Refuses the remaining options of a filter run, which the parser lets through because tune
    // falls back on the program's options.
    if (namesInputOrOutput(run) || run.frames || run.jobs > 1 || run.startNumber || run.manifest) {
        throw UsageError("tune takes INPUT, the filter settings, --module, --cpu and its own options only",
                         "tune");
    }
    TuneCommand command = v.command;
    command.settings = run.settings;
    // The page has a debug view of its own, so --debug must not turn the ordinary output into one.
    command.settings.debug = 0;
    command.modulePath = run.modulePath;
    command.cpuRequest = run.cpuRequest;
    command.openBrowser = !v.noBrowser;
    return command;
}

// The command `app` parsed as far as it got: the last subcommand named, or the program.
const CLI::App& commandParsed(const CLI::App& app) {
    // Called without a filter, get_subcommands lists the subcommands met in the words, in their
    // order, also after a parse that failed. Without one the problem lies with the program's own
    // options.
    const auto named = app.get_subcommands();
    return named.empty() ? app : *named.back();
}

std::string commandName(const CLI::App& command) {
    // Only the program itself has no parent. Its empty name keeps " of <command>" out of the
    // messages for its own options.
    return command.get_parent() == nullptr ? std::string() : command.get_name();
}

// The number of single-character edits that turn `a` into `b`.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // Keeps one row of the usual edit distance table: after step i, row[j] is the distance from
    // the first i characters of `a` to the first j of `b`. The first row is 0, 1, 2 and so on,
    // since reaching j characters from nothing takes j insertions. "--job" to "--jobs" gives 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten: this value of the previous row is the diagonal
            // neighbour of the next column.
            const std::size_t above = row[j];
            // The three candidates are removing a character of `a`, inserting one of `b`, and
            // replacing one by the other, which costs nothing when they are equal.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The option of `command` nearest to `word`, when one is near enough to be what was meant.
std::optional<std::string> nearestOption(const CLI::App& command, const std::string& word) {
    std::optional<std::string> best;
    // Starts one above the largest distance accepted, because the comparison below is strict. A
    // word of up to 8 characters may be 2 edits away, one of 12 may be 4. "--jbos" has 6
    // characters and is 2 edits from "--jobs", so that is suggested.
    std::size_t bestDistance = std::max<std::size_t>(2, word.size() / 3) + 1;
    for (const CLI::Option* option : command.get_options()) {
        // The long names come without their dashes, which are put back to compare like with like.
        // Short names such as -q are not suggested, and of two equally near options the first
        // declared wins.
        for (const std::string& name : option->get_lnames()) {
            const std::size_t d = editDistance(word, "--" + name);
            if (d < bestDistance) {
                bestDistance = d;
                best = "--" + name;
            }
        }
    }
    return best;
}

// Words CLI11 could not place: the first that looks like an option, with the option it is nearest
// to, else the first of them.
UsageError unplacedWords(const CLI::App& command) {
    const std::vector<std::string> words = command.remaining();
    const std::string name = commandName(command);
    for (const std::string& word : words) {
        // A lone "-" stands for standard input or output, so it is not taken for a misspelt
        // option.
        if (word.size() < 2 || word[0] != '-') continue;
        // Cuts off a value attached with "=", so that "--formt=matroska" is compared as "--formt".
        // Without a "=" find gives npos and substr keeps the whole word.
        const std::string option = word.substr(0, word.find('='));
        const std::optional<std::string> near = nearestOption(command, option);
        const std::string of = name.empty() ? std::string() : " of " + name;
        return UsageError(
            "unknown option" + of + " " + option + (near ? "; did you mean " + *near + "?" : ""), name);
    }
    return UsageError("unexpected argument " + (words.empty() ? std::string() : words.front()) +
                          ": every argument is already taken",
                      name);
}

// Parses the words into `app`'s options. False after printing a help or the version.
bool parseWords(CLI::App& app, int argc, const char* const* argv) {
    try {
        // CLI11 reports help and version by exceptions too. The version and the unplaced words are
        // caught first because their types derive from ParseError, whose handler would otherwise
        // take them.
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << '\n';
        return false;
    } catch (const CLI::ExtrasError&) {
        throw unplacedWords(commandParsed(app));
    } catch (const CLI::ParseError& e) {
        const CLI::App& command = commandParsed(app);
        // A nonzero exit code marks a real mistake in the words. Zero is left for the help
        // request, answered with this program's own help text for the subcommand named, or for the
        // program.
        if (e.get_exit_code() != 0) throw UsageError(e.what(), commandName(command));
        std::cout << helpText(commandHelp(command));
        return false;
    }
    return true;
}

// Every option and subcommand of the program, declared once on one CLI::App, with the values
// they fill when it parses: what parseCommand reads, and what the help, the man page and the
// completion describe.
struct Declaration {
    // The members are all constructed before this body runs, so the options can be bound to value
    // structs declared after `app`. The pointers demo, help and tune.app refer to subcommands that
    // `app` owns and are valid no longer than it is.
    Declaration() : app("Removes flimmers, one-frame brightness specks, from a video.", "flimmers") {
        app.footer(footer());
        app.set_version_flag("--version", versionText(),
                             "Print the version of flimmers and of FFmpeg's libraries and exit")
            ->group(programGroup);
        // CLI11 declares the help flag by itself; here it only gets its group and wording.
        app.get_help_ptr()->group(programGroup)->description("Show this help and exit");
        addInputOptions(app, filter);
        addSettingsOptions(app, filter);
        addOutputOptions(app, filter);
        addRunOptions(app, filter);
        addInputHandlingOptions(app, filter);
        demo = addDemoCommand(app, demoDir);
        addClusterCommands(app, cluster);
        addTuneCommand(app, tune);
        help = addHelpCommand(app);
    }

    CLI::App app;
    FilterValues filter;
    std::string demoDir;
    CLI::App* demo = nullptr;
    ClusterValues cluster;
    TuneValues tune;
    CLI::App* help = nullptr;
};

// Options that do nothing in the combination given: an error naming the option they need.
void refuseIdleOptions(const FilterValues& v) {
    // Looks at the style that applies, so leaving --progress at its default is refused the same as
    // asking for auto.
    if (v.progressInterval->count() > 0 && v.progressText != plainProgress)
        throw UsageError("--progress-interval needs --progress plain: it sets how often its lines come");
    // Asks whether --jobs was given, not how many, so --chunk together with --jobs 1 is accepted.
    if (v.chunk->count() > 0 && v.jobs->count() == 0)
        throw UsageError("--chunk needs --jobs: it sets the size of their ranges");
}

// `flimmers help [COMMAND]`: the help of the program or of the command named.
void showHelp(const Declaration& declared, int argc, const char* const* argv) {
    const std::string name = declared.help->get_name();
    // The program's name and "help" are the first two words, so three words mean one topic and two
    // mean the program's own help.
    if (argc > 3) throw UsageError(name + " takes one command at most");
    const CLI::App* topic = &declared.app;
    const std::string word = argc == 3 ? argv[2] : "";
    // "flimmers help --help" shows the help of the help command itself, not an unknown command
    // named --help.
    if (word == "-h" || word == "--help") {
        topic = declared.help;
    } else if (argc == 3) {
        // With a filter, get_subcommands searches all the declared subcommands instead of those
        // parsed, which matters because nothing has been parsed at this point.
        const auto named =
            declared.app.get_subcommands([&argv](const CLI::App* sub) { return sub->get_name() == argv[2]; });
        topic = named.empty() ? nullptr : named.front();
        if (topic == nullptr) {
            std::string names;
            // The list in the error is taken from the declared commands, so a new subcommand
            // appears in it by itself.
            for (const CommandHelp& command : commandHelp(declared.app).commands)
                names += (names.empty() ? "" : ", ") + command.name;
            throw UsageError(name + " " + argv[2] + ": no such command; the commands are " + names);
        }
    }
    std::cout << helpText(commandHelp(*topic));
}

}  // namespace

RawSize parseRawSize(const std::string& text) {
    const auto x = text.find_first_of("xX");
    RawSize size;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // In "320x240" x is 3: the width is read from the first three characters and the height from
    // the last three, and each read must end exactly where its part ends. from_chars returns its
    // start for an empty part, which looks like a complete read, so "x240" and "320x" are caught
    // by the two tests on x.
    const bool parsed = x != std::string::npos &&
                        std::from_chars(begin, begin + x, size.w).ptr == begin + x && x > 0 &&
                        std::from_chars(begin + x + 1, end, size.h).ptr == end && x + 1 < text.size();
    if (!parsed) throw UsageError("--raw " + text + ": expected WxH, e.g. 320x240");
    if (!media::frameSizeFits(size.w, size.h))
        throw UsageError("--raw " + text + ": not a frame size the filter can take");
    return size;
}

// The range has both ends included, so "100:199" is 100 frames and "5:5" is one.
pipeline::FrameRange parseFrameRange(const std::string& text) {
    const auto colon = text.find(':');
    pipeline::FrameRange range;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // The first colon divides the text, and both sides must be nonempty and read to their ends. In
    // "1:2:3" the second number stops at the next colon, short of the end, and the text is
    // refused.
    const bool parsed = colon != std::string::npos && colon > 0 && colon + 1 < text.size() &&
                        std::from_chars(begin, begin + colon, range.first).ptr == begin + colon &&
                        std::from_chars(begin + colon + 1, end, range.last).ptr == end;
    if (!parsed) throw UsageError("--frames " + text + ": expected START:END, e.g. 100:199");
    // "-1:5" and "7:3" are well formed and get this far; a message of their own tells the user
    // that the order or the sign is wrong, not the spelling.
    if (range.first < 0 || range.last < range.first) {
        throw UsageError("--frames " + text + ": START and END must satisfy 0 <= START <= END");
    }
    return range;
}

std::optional<Command> parseCommand(int argc, const char* const* argv) {
    Declaration declared;
    // Looks only at the first word after the program's name, before CLI11 sees any of them. A
    // "help" further on is parsed like any other word.
    if (argc >= 2 && argv[1] == declared.help->get_name()) {
        showHelp(declared, argc, argv);
        return std::nullopt;
    }
    if (!parseWords(declared.app, argc, argv)) return std::nullopt;

    const FilterValues& filter = declared.filter;
    // Comes before the subcommands are told apart, so contradictory options are refused for those
    // as well.
    refuseContradictions(filter);
    // Returns before the filter run's own values are read or checked, so refuseIdleOptions and
    // readFilterOptions do not apply to these commands.
    if (std::optional<ClusterCommand> named = clusterCommand(declared.app, declared.cluster)) {
        // Moves whichever command the narrower variant holds into the wider Command; the reference
        // is not const so that it can be moved from.
        return std::visit([](auto& command) -> Command { return std::move(command); }, *named);
    }
    refuseIdleOptions(filter);
    // Read before the kind of command is settled, so a malformed setting or range is an error for
    // demo, tune and the printing options too.
    const FilterCommand run = readFilterOptions(filter);
    // Placed before checkFilterRun because printing the settings needs neither INPUT nor OUTPUT,
    // and before demo and tune, so that with either of them the settings are printed and nothing
    // is run.
    if (filter.printConfig || filter.describe) {
        return PrintSettingsCommand{run.settings, run.modulePath, filter.printConfig, filter.describe};
    }
    if (declared.demo->parsed()) return demoCommand(declared.demoDir, run);
    if (declared.tune.app->parsed()) return tuneCommand(declared.tune, run);
    // What is left is a filter run, the only case that must have INPUT, OUTPUT and a workable
    // combination of the rest.
    checkFilterRun(run);
    return run;
}

// Builds the same declaration that parsing uses, so the page cannot list other options. The
// temporary lives until the whole expression ends, long enough for the text to be made from it.
std::string manPageText() { return manPage(commandHelp(Declaration().app)); }

std::string bashCompletionText() { return bashCompletion(commandHelp(Declaration().app)); }

}  // namespace cli
