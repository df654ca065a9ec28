#include "cli/cluster/submit_command.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "cli/cluster/job_folder.h"
#include "cli/cluster/plan_command.h"
#include "cli/cluster/slurm.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/usage_error.h"
#include "media/av/errors.h"
#include "media/files/descriptor_io.h"
#include "media/files/output_file.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Parses the filter options as a range run takes them, so that a mistake is reported now rather
// than by every task. False when they asked for --help, which has been printed.
bool checkFilterOptions(const SubmitCommand& options) {
    std::vector<std::string> args{"flimmers", "-q"};
    args.insert(args.end(), options.filterOptions.begin(), options.filterOptions.end());
    args.insert(args.end(), {options.input, options.output});
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const std::optional<Command> command = parseCommand(static_cast<int>(argv.size()), argv.data());
    if (!command) return false;
    const auto* run = std::get_if<FilterCommand>(&*command);
    if (run == nullptr) throw UsageError("submit takes the options of a filter run after INPUT and OUTPUT");
    if (run->raw) throw UsageError("submit takes a video file, not --raw frames");
    if (run->frames) throw UsageError("submit chooses the ranges itself: no --frames");
    if (!run->compensateLag) throw UsageError("ranges need lag compensation (no --no-lag-compensation)");
    if (run->compare || !run->statsPath.empty())
        throw UsageError("submit writes the video alone: no --compare or --stats");
    return true;
}

// The file's bytes; none when it cannot be read.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sbatch options submit sets itself, which an --sbatch-option must not change.
void checkSbatchOptions(const std::vector<std::string>& options) {
    static const char* const own[] = {"--array", "-a",         "--dependency", "-d", "--output",
                                      "-o",      "--parsable", "--wait",       "-W"};
    for (const std::string& option : options) {
        for (const std::string name : own) {
            const bool longForm = name.size() > 2;
            if (option == name || option.rfind(name + (longForm ? "=" : ""), 0) == 0) {
                throw UsageError("--sbatch-option " + option + ": submit sets " + name + " itself");
            }
        }
    }
}

// Makes the job folder with its files or, when it exists, checks that this same command made it
// (the same input, ranges, options and flimmers), so that parts of two different runs are never
// joined.
void prepareFolder(const JobFolder& folder, const std::vector<std::pair<fs::path, std::string>>& files) {
    const fs::path parent = folder.dir().parent_path();
    if (!fs::is_directory(parent)) throw media::RunError(parent.string() + ": no such directory");
    for (const auto& [path, text] : files) {
        if (fs::exists(path) && fileText(path) != text) {
            throw UsageError(folder.dir().string() +
                             " holds a job for another input, other ranges or other options (" +
                             path.filename().string() + " differs); remove it or choose another OUTPUT");
        }
    }
    for (const fs::path& dir : {folder.dir(), folder.logs()}) {
        std::error_code error;
        fs::create_directory(dir, error);
        if (error) throw media::RunError(dir.string() + ": " + error.message());
    }
    for (const auto& [path, text] : files) {
        if (fs::exists(path)) continue;
        media::OutputFile file(path);
        media::writeAll(file.fd(), path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        file.commit();
    }
}

// Task numbers as sbatch --array takes them: "1-3,5,7-9".
std::string arrayIndexList(const std::vector<std::int64_t>& numbers) {
    std::string list;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!list.empty()) list += ',';
        list += std::to_string(numbers[i]);
        if (j > i) {
            list += '-';
            list += std::to_string(numbers[j]);
        }
        i = j + 1;
    }
    return list;
}

// "ranges 3 COMPLETED, 1 RUNNING; join PENDING".
std::string progressText(const std::vector<JobState>& states, const std::string& join) {
    std::vector<std::pair<std::string, int>> counts;
    std::string joinState = "ended";
    for (const JobState& job : states) {
        if (job.id == join) {
            joinState = job.state;
            continue;
        }
        const auto known = std::find_if(counts.begin(), counts.end(),
                                        [&job](const auto& c) { return c.first == job.state; });
        if (known == counts.end()) {
            counts.emplace_back(job.state, 1);
        } else {
            ++known->second;
        }
    }
    std::string text;
    for (const auto& [state, count] : counts)
        text += (text.empty() ? "ranges " : ", ") + std::to_string(count) + " " + state;
    return text + (text.empty() ? "" : "; ") + "join " + joinState;
}

int waitForJoin(const std::optional<std::string>& array, const std::string& join, const JobFolder& folder) {
    const std::vector<std::string> ids =
        array ? std::vector<std::string>{*array, join} : std::vector<std::string>{join};
    constexpr std::chrono::seconds longestInterval{30};
    std::string reported;
    for (std::chrono::seconds interval{1};;
         interval = std::min(interval + std::chrono::seconds{1}, longestInterval)) {
        const std::vector<JobState> states = jobStates(ids);
        const std::string progress = progressText(states, join);
        if (progress != reported) say(progress);
        reported = progress;
        const auto joinState = std::find_if(states.begin(), states.end(),
                                            [&join](const JobState& job) { return job.id == join; });
        if (joinState == states.end() || !stillActive(joinState->state)) break;
        std::this_thread::sleep_for(interval);
    }
    const JobEnd end = jobEnd(join);
    say("the join (job " + join + ") ended " + end.state + ", exit status " + std::to_string(end.status) +
        "; its log is " + folder.joinLog().string());
    return end.status;
}

}  // namespace

int runSubmit(const SubmitCommand& options) {
    if (!checkFilterOptions(options)) return 0;
    checkSbatchOptions(options.sbatchOptions);
    const fs::path input = fs::absolute(options.input);
    const fs::path output = fs::absolute(options.output);
    const std::vector<pipeline::FrameRange> ranges = planInput(input, options.count);
    const auto parts = static_cast<std::int64_t>(ranges.size());
    const JobFolder folder(output, parts);
    const std::string flimmers = fs::read_symlink("/proc/self/exe").string();
    prepareFolder(folder,
                  {{folder.ranges(), rangesText(ranges)},
                   {folder.partScript(), folder.partScriptText(flimmers, input, options.filterOptions)},
                   {folder.joinScript(), folder.joinScriptText(flimmers, input, output)}});

    std::vector<std::int64_t> missing;
    for (std::int64_t n = 1; n <= parts; ++n) {
        if (!fs::is_regular_file(folder.part(n))) missing.push_back(n);
    }
    std::vector<std::string> common{"--job-name=flimmers-" + output.filename().string()};
    common.insert(common.end(), options.sbatchOptions.begin(), options.sbatchOptions.end());

    std::optional<std::string> array;
    if (!missing.empty()) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(),
                         {"--array=" + arrayIndexList(missing), "--output=" + folder.partLogPattern(),
                          folder.partScript().string()});
        array = submitJob(arguments);
    }
    std::vector<std::string> arguments = common;
    if (array) arguments.push_back("--dependency=afterany:" + *array);
    arguments.insert(arguments.end(), {"--output=" + folder.joinLogPattern(), folder.joinScript().string()});
    const std::string join = submitJob(arguments);

    if (array) {
        std::cout << "submitted " << missing.size() << " of " << parts << " ranges ("
                  << arrayIndexList(missing) << ") as job array " << *array << " and the join as job " << join
                  << '\n';
    } else {
        std::cout << "every one of the " << parts << " ranges has its part; submitted the join as job "
                  << join << '\n';
    }
    std::cout << "follow them with: squeue --jobs=" << (array ? *array + "," : "") << join << "   (logs in "
              << folder.logs().string() << ")\n";
    std::cout.flush();
    return options.wait ? waitForJoin(array, join, folder) : 0;
}

}  // namespace cli
