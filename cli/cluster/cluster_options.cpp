/*
 * Declares the plan, join and submit subcommands and turns what they parsed into one command
 * object. Both steps share a ClusterValues: addClusterCommands ties options and positionals to its
 * fields, the parse fills them, and clusterCommand reads them back along with the app's record of
 * what was named. The values must therefore stay in place from the first call until the parse is
 * over. Numeric ranges are checked during the parse, mixed-up options and empty file names after
 * it.
 */
#include "cli/cluster/cluster_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "cli/usage_error.h"
#include "pipeline/range_source.h"

namespace cli {
namespace {

// Both options write straight into `count`, so it must outlive the parse. The empty description on
// each range check keeps CLI11 from adding its own range text to the help, which already states
// the limits.
void addPartCount(CLI::App& command, PartCount& count) {
    // The default of 0 lies outside the accepted range, so a 0 after the parse means that --parts
    // was not given and framesPerPart applies.
    CLI::Option* parts =
        command.add_option("--parts", count.parts, "Split into K ranges of nearly equal size (1 to 2^30)")
            ->type_name("K")
            ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 30).description(""));
    command
        .add_option("--frames-per-part", count.framesPerPart,
                    "Split into ranges of about N frames (1 to 2^40, default " +
                        std::to_string(PartCount{}.framesPerPart) + "); not with --parts")
        ->type_name("N")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 40).description(""))
        ->excludes(parts);
}

}  // namespace

void addClusterCommands(CLI::App& app, ClusterValues& values) {
    CLI::App* plan = app.add_subcommand("plan",
                                        "Print the frame ranges (START:END, one a line) that split INPUT "
                                        "into parts covering every frame once");
    addPartCount(*plan, values.planCount);
    plan->add_option("INPUT", values.input, "Video file to split")->required();
    plan->footer(
        "Frames are counted from 0 and found by reading the packets alone. Each range but the first starts,\n"
        "where the part sizes allow, " +
        std::to_string(pipeline::rangeLeadIn) +
        " frames after a key frame, so that its run decodes only its lead-in\n"
        "before it. Each line is an argument for flimmers --frames.");

    CLI::App* join = app.add_subcommand(
        "join", "Join the parts written by --frames runs of INPUT into OUTPUT, the file a whole run writes");
    join->add_option("INPUT", values.input, "The video file the parts were filtered from")->required();
    join->add_option("OUTPUT", values.output, "Video file to write")->required();
    join->add_option("PART", values.parts, "The parts, together holding every frame of INPUT once")
        ->required();
    join->footer(
        "Each part is the output of flimmers --frames --manifest on INPUT, in any order, and must be what\n"
        "its manifest says (INPUT as it is, the settings of most parts, this version, its own packets).\n"
        "The parts' video is copied packet by packet with its times, INPUT's other streams and metadata as\n"
        "a whole run copies them: OUTPUT is what flimmers INPUT OUTPUT writes. Nothing is written unless\n"
        "the parts hold every frame once; each gap, each overlap and each part at fault is named.");

    CLI::App* submit = app.add_subcommand(
        "submit", "Filter INPUT into OUTPUT on Slurm: one array task per range, then the join");
    addPartCount(*submit, values.submit.count);
    // Extra arguments are turned off so that each use takes one value; a vector option may
    // otherwise go on to take the words after it. Repeated uses add to the list.
    submit
        ->add_option("--sbatch-option", values.submit.sbatchOptions,
                     "An option for sbatch, repeatable, e.g. "
                     "--sbatch-option=--time=2:00:00")
        ->type_name("OPT")
        ->allow_extra_args(false);
    submit->add_flag("--wait", values.submit.wait, "Wait for the join and exit with its status");
    submit->add_option("INPUT", values.input, "Video file to filter")->required();
    submit->add_option("OUTPUT", values.output, "Video file to write")->required();
    // What follows INPUT and OUTPUT is taken as written: the filter options of every range.
    submit->prefix_command();
    submit->footer(
        "Every range runs flimmers --frames with the filter options after OUTPUT (settings, --codec,\n"
        "--encoder-option, --cpu, --module) into a job folder OUTPUT.flimmers beside OUTPUT; the join\n"
        "runs once every range has ended. Run the same command again to redo only the ranges whose part\n"
        "is missing or no part of this run (its manifest says another input, other settings, another\n"
        "range or version, or other packets); when INPUT has changed, every range is redone. OUTPUT\n"
        "may be .mkv, .webm, .mp4, .mov or .avi.");
}

std::optional<ClusterCommand> clusterCommand(const CLI::App& app, const ClusterValues& values) {
    // The last of them named, should there be more than one.
    const char* const names[] = {"submit", "join", "plan"};
    // The order of the list decides, not that of the command line: submit wins over join, and join
    // over plan. get_subcommand throws for an unknown name, so addClusterCommands must have run on
    // this app.
    const char* const* named = std::find_if(std::begin(names), std::end(names), [&app](const char* name) {
        return app.get_subcommand(name)->parsed();
    });
    if (named == std::end(names)) return std::nullopt;
    const std::string name = *named;
    // These are the main app's own options, without those of the subcommands. One given here would
    // have no effect on the command returned, so it is refused rather than dropped.
    for (const CLI::Option* option : app.get_options()) {
        if (option->count() > 0) {
            throw UsageError(
                option->get_name() + " is an option of a filter run, not of " + name +
                    (name == "submit" ? "; submit takes the filter options after INPUT and OUTPUT" : ""),
                name);
        }
    }
    // required() only asks that a word is there, so an argument of '' passes the parse and has to
    // be caught below.
    const auto emptyName = [](const std::string& path) { return path.empty(); };
    if (name == "plan") {
        if (values.input.empty()) throw UsageError("an empty file name", name);
        return PlanCommand{values.input, values.planCount};
    }
    if (name == "join") {
        if (values.input.empty() || values.output.empty() ||
            std::any_of(values.parts.begin(), values.parts.end(), emptyName)) {
            throw UsageError("an empty file name", name);
        }
        return JoinCommand{values.input, values.output, values.parts};
    }
    // The copy brings the part count, the sbatch options and the wait flag; INPUT and OUTPUT were
    // parsed into the fields the other subcommands use too, and remaining() holds the words left
    // unparsed.
    SubmitCommand submit = values.submit;
    submit.input = values.input;
    submit.output = values.output;
    submit.filterOptions = app.get_subcommand("submit")->remaining();
    if (submit.input.empty() || submit.output.empty()) throw UsageError("an empty file name", name);
    return submit;
}

}  // namespace cli
