#include "cli/cluster/cluster_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "media/av/errors.h"
#include "pipeline/range_source.h"

namespace cli {
namespace {

void addPartCount(CLI::App& command, PartCount& count) {
    CLI::Option* parts =
        command.add_option("--parts", count.parts, "Split into K ranges of nearly equal size")
            ->type_name("K")
            ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 30));
    command
        .add_option(
            "--frames-per-part", count.framesPerPart,
            "Split into ranges of about N frames (default " + std::to_string(PartCount{}.framesPerPart) + ")")
        ->type_name("N")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 40))
        ->excludes(parts);
}

}  // namespace

void addClusterCommands(CLI::App& app, ClusterOptions& options) {
    CLI::App* plan = app.add_subcommand("plan",
                                        "Print the frame ranges (START:END, one a line) that split INPUT "
                                        "into parts covering every frame once");
    addPartCount(*plan, options.count);
    plan->add_option("INPUT", options.input, "Video file to split")->required();
    plan->footer(
        "Frames are counted from 0 and found by reading the packets alone. Each range but the first starts,\n"
        "where the part sizes allow, " +
        std::to_string(pipeline::rangeLeadIn) +
        " frames after a key frame, so that its run decodes only its lead-in\n"
        "before it. Each line is an argument for flimmers --frames.");

    CLI::App* join = app.add_subcommand(
        "join", "Join the parts written by --frames runs of INPUT into OUTPUT, the file a whole run writes");
    join->add_option("INPUT", options.input, "The video file the parts were filtered from")->required();
    join->add_option("OUTPUT", options.output, "Video file to write")->required();
    join->add_option("PART", options.parts, "The parts, together holding every frame of INPUT once")
        ->required();
    join->footer(
        "Each part is the output of flimmers --frames on INPUT, in any order. The parts' video is copied\n"
        "packet by packet with its times, INPUT's other streams and metadata as a whole run copies them:\n"
        "OUTPUT is what flimmers INPUT OUTPUT writes. Nothing is written unless the parts hold every\n"
        "frame once; each gap and each overlap is named by its frames.");

    CLI::App* submit = app.add_subcommand(
        "submit", "Filter INPUT into OUTPUT on Slurm: one array task per range, then the join");
    addPartCount(*submit, options.count);
    submit
        ->add_option("--sbatch-option", options.sbatchOptions,
                     "An option for sbatch, repeatable, e.g. "
                     "--sbatch-option=--time=2:00:00")
        ->type_name("OPT")
        ->allow_extra_args(false);
    submit->add_flag("--wait", options.wait, "Wait for the join and exit with its status");
    // Everything from INPUT on is taken as written: INPUT, OUTPUT and the filter options.
    submit->prefix_command();
    submit->footer(
        "Usage: flimmers submit [OPTIONS] INPUT OUTPUT [filter options]\n"
        "Every range runs flimmers --frames with the filter options after OUTPUT (settings, --codec,\n"
        "--encoder-option, --cpu, --module) into a job folder OUTPUT.flimmers beside OUTPUT; the join\n"
        "runs once every range has ended. Run the same command again to redo only the ranges whose part\n"
        "is missing.");
}

void finishClusterCommands(const CLI::App& app, ClusterOptions& options) {
    const std::pair<const char*, ClusterCommand> commands[] = {
        {"plan", ClusterCommand::plan}, {"join", ClusterCommand::join}, {"submit", ClusterCommand::submit}};
    for (const auto& [name, command] : commands) {
        if (app.get_subcommand(name)->parsed()) options.command = command;
    }
    if (options.command == ClusterCommand::none) return;
    for (const CLI::Option* option : app.get_options()) {
        if (option->count() > 0) {
            throw media::UsageError(option->get_name() +
                                    " is an option of a filter run; submit takes the filter "
                                    "options after INPUT and OUTPUT");
        }
    }
    if (options.command == ClusterCommand::submit) {
        std::vector<std::string> rest = app.get_subcommand("submit")->remaining();
        if (rest.size() < 2)
            throw media::UsageError("submit takes INPUT and OUTPUT (see flimmers submit --help)");
        options.input = rest[0];
        options.output = rest[1];
        options.filterOptions.assign(rest.begin() + 2, rest.end());
    }
    const bool named = !options.input.empty() &&
                       (options.command == ClusterCommand::plan || !options.output.empty()) &&
                       std::none_of(options.parts.begin(), options.parts.end(),
                                    [](const std::string& p) { return p.empty(); });
    if (!named) throw media::UsageError("an empty file name");
}

}  // namespace cli
