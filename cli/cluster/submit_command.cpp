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
#include "cli/cluster/join_command.h"
#include "cli/cluster/part_identity.h"
#include "cli/cluster/plan_command.h"
#include "cli/cluster/slurm.h"
#include "cli/failure.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/usage_error.h"
#include "media/av/errors.h"
#include "media/files/descriptor_io.h"
#include "media/files/output_file.h"
#include "media/files/same_file.h"
#include "split/join_limits.h"
#include "split/part_manifest.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Parses the filter options as a range run takes them, so that a mistake is reported now rather
// than by every task. None when they asked for --help, which has been printed.
std::optional<FilterCommand> rangeRunOf(const SubmitCommand& options) {
    std::vector<std::string> args{"flimmers", "-q"};
    args.insert(args.end(), options.filterOptions.begin(), options.filterOptions.end());
    args.insert(args.end(), {options.input, options.output});
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const std::optional<Command> command = parseCommand(static_cast<int>(argv.size()), argv.data());
    if (!command) return std::nullopt;
    const auto* run = std::get_if<FilterCommand>(&*command);
    if (run == nullptr) throw UsageError("submit takes the options of a filter run after INPUT and OUTPUT");
    if (run->raw) throw UsageError("submit takes a video file, not --raw frames");
    if (run->frames) throw UsageError("submit chooses the ranges itself: no --frames");
    if (!run->compensateLag) throw UsageError("ranges need lag compensation (no --no-lag-compensation)");
    if (run->compare || !run->statsPath.empty())
        throw UsageError("submit writes the video alone: no --compare or --stats");
    return *run;
}

// The file's bytes; none when it cannot be read.
std::string fileText(const fs::path& path) {
    // A failed open is not reported but gives an empty string, so prepareFolder sees an existing
    // file it cannot read as different from the text it expects.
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

// The input as the folder's `input` file records it: size, modification time and digest.
std::string fingerprintText(const split::InputFingerprint& input) {
    return std::to_string(input.size) + " " + std::to_string(input.modified) + " " + input.digest + "\n";
}

void removeFile(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
    if (error) throw media::RunError(path.string() + ": " + error.message());
}

// Whether `name` (a file in the folder) is a part, a manifest or a temporary one of either left by a
// task that was killed, of the part named `part` when that is given.
bool isPartFile(const std::string& name, const std::string& part = "part-") {
    return name.rfind(part, 0) == 0 || name.rfind("." + part, 0) == 0;
}

// A folder made for the input before it was replaced: its parts, manifests and files go, so that
// the folder is made anew for the input as it is (its logs stay).
void clearReplacedInput(const JobFolder& folder, const fs::path& input, const std::string& fingerprint) {
    if (!fs::exists(folder.input()) || fileText(folder.input()) == fingerprint) return;
    say(input.string() + " has changed since " + folder.dir().string() + " was made: every range is redone");
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.dir())) {
        if (entry.is_regular_file() && isPartFile(entry.path().filename().string())) removeFile(entry.path());
    }
    for (const fs::path& file : {folder.ranges(), folder.partScript(), folder.joinScript(), folder.input()})
        removeFile(file);
}

// What partFault says of a part that is not there at all.
constexpr const char* missingPart = "missing";

// What makes part `n` no part of this run, after its path ("...: made for range 0:9, not 0:19"),
// or empty when it is one; missingPart when there is none.
std::string partFault(const JobFolder& folder, std::int64_t n, const pipeline::FrameRange& range,
                      const media::FrameIndex& index, const split::InputFingerprint& input,
                      const std::string& settings) {
    const std::string path = folder.part(n).string();
    if (!fs::is_regular_file(path)) return missingPart;
    try {
        const std::optional<split::PartManifest> manifest = split::readManifest(path);
        const split::PartVideo part = split::readPart(path, index, declaredRange(manifest));
        if (std::string problem = partProblem(part, manifest, input, settings); !problem.empty())
            return problem;
        if (part.first != range.first || part.first + part.frames - 1 != range.last) {
            return path + ": holds frames " + std::to_string(part.first) + " to " +
                   std::to_string(part.first + part.frames - 1) + ", not range " +
                   std::to_string(range.first) + ":" + std::to_string(range.last);
        }
        return "";
    } catch (const media::RunError& e) {
        return failureOf(e).message;
    }
}

// The names of the folder's files that are parts, manifests or temporaries of either, read once.
std::vector<std::string> partFileNames(const JobFolder& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.dir())) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && isPartFile(name)) names.push_back(std::move(name));
    }
    return names;
}

// Part `n`, its manifest and the temporary files of a task of it that was killed (among `files`,
// from partFileNames), removed before the part is filtered again.
void removePart(const JobFolder& folder, std::int64_t n, const std::vector<std::string>& files) {
    const std::string name = folder.part(n).filename().string();
    for (const std::string& file : files) {
        if (file == name || isPartFile(file, name + ".")) removeFile(folder.dir() / file);
    }
}

// Refuses more ranges than the cluster's job arrays take, naming the limit.
void refuseTooManyRanges(std::int64_t parts, std::int64_t frames) {
    const std::int64_t limit = maxArraySize();
    const std::int64_t tasks = std::max<std::int64_t>(limit - 1, 1);  // task numbers 1 to MaxArraySize - 1
    if (parts <= tasks) return;
    const std::int64_t framesPerPart = (frames + tasks - 1) / tasks;
    throw UsageError(std::to_string(parts) +
                     " ranges are more than a job array of this cluster holds (MaxArraySize=" +
                     std::to_string(limit) + ": tasks 1 to " + std::to_string(tasks) +
                     "); choose fewer, e.g. --frames-per-part " + std::to_string(framesPerPart));
}

// Task numbers as sbatch --array takes them: "1-3,5,7-9".
std::string arrayIndexList(const std::vector<std::int64_t>& numbers) {
    std::string list;
    // Each pass takes the longest run of consecutive numbers from i to j, which needs the list in
    // ascending order without duplicates. For 1, 2, 3, 5, 7, 8, 9 the passes cover indexes 0 to 2,
    // 3, and 4 to 6, giving "1-3,5,7-9".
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

// A job's state with its reason: "PENDING (Resources)".
std::string stateText(const JobState& job) {
    return job.reason.empty() ? job.state : job.state + " (" + job.reason + ")";
}

// "ranges 3 COMPLETED, 1 PENDING (Resources); join PENDING (Dependency)".
std::string progressText(const std::vector<JobState>& states, const std::string& join) {
    std::vector<std::pair<std::string, int>> counts;
    std::string joinState = "ended";
    for (const JobState& job : states) {
        if (job.id == join) {
            joinState = stateText(job);
            continue;
        }
        const std::string state = stateText(job);
        const auto known =
            std::find_if(counts.begin(), counts.end(), [&state](const auto& c) { return c.first == state; });
        if (known == counts.end()) {
            counts.emplace_back(state, 1);
        } else {
            ++known->second;
        }
    }
    std::string text;
    for (const auto& [state, count] : counts)
        text += (text.empty() ? "ranges " : ", ") + std::to_string(count) + " " + state;
    return text + (text.empty() ? "" : "; ") + "join " + joinState;
}

// Throws RunError naming the first pending job that waits for what never clears.
void refuseNeverStarting(const std::vector<JobState>& states, const std::vector<std::string>& ids) {
    std::vector<std::pair<std::string, bool>> judged;  // each reason met, and whether it lasts
    for (const JobState& job : states) {
        if (job.state != "PENDING" || job.reason.empty()) continue;
        auto known = std::find_if(judged.begin(), judged.end(),
                                  [&job](const auto& j) { return j.first == job.reason; });
        if (known == judged.end())
            known = judged.insert(judged.end(), {job.reason, reasonNeverClears(job.reason)});
        if (!known->second) continue;
        std::string list;
        for (const std::string& id : ids) list += " " + id;
        throw media::RunError("job " + job.id + " will never start: Slurm holds it for " + job.reason +
                              ", which waiting does not mend; cancel the jobs with: scancel" + list);
    }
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
        refuseNeverStarting(states, ids);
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
    const std::optional<FilterCommand> run = rangeRunOf(options);
    if (!run) return 0;
    checkSbatchOptions(options.sbatchOptions);
    const fs::path input = fs::absolute(options.input);
    const fs::path output = fs::absolute(options.output);
    // Whatever the join would refuse is refused now, before any task is queued.
    media::refuseOutputThatIsInput(output, input);
    split::refuseUnjoinableOutput(output, run->format, {run->codec, run->encoderOptions});
    const PlannedInput planned = planInput(input, options.count);
    const std::vector<pipeline::FrameRange>& ranges = planned.ranges;
    const auto parts = static_cast<std::int64_t>(ranges.size());
    refuseTooManyRanges(parts, planned.index.frames);

    const JobFolder folder(output, parts);
    const split::InputFingerprint fingerprint = split::fingerprintInput(input);
    const std::string inputText = fingerprintText(fingerprint);
    if (fs::is_directory(folder.dir())) clearReplacedInput(folder, input, inputText);
    const std::string flimmers = fs::read_symlink("/proc/self/exe").string();
    prepareFolder(folder,
                  {{folder.input(), inputText},
                   {folder.ranges(), rangesText(ranges)},
                   {folder.partScript(), folder.partScriptText(flimmers, input, options.filterOptions)},
                   {folder.joinScript(), folder.joinScriptText(flimmers, input, output)}});

    const std::string settings = partSettingsLine(*run);
    const std::vector<std::string> files = partFileNames(folder);
    std::vector<std::int64_t> missing;
    for (std::int64_t n = 1; n <= parts; ++n) {
        const std::string fault = partFault(folder, n, ranges[static_cast<std::size_t>(n - 1)], planned.index,
                                            fingerprint, settings);
        if (fault.empty()) continue;
        if (fault != missingPart) say(fault + "; it is filtered again");
        removePart(folder, n, files);
        missing.push_back(n);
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
