/*
 * Builds argument vectors for Slurm's tools, runs them through runProgram and parses the printed
 * text into ids, states and exit statuses. Submitting, listing jobs and reading the configuration
 * throw when the tool exits nonzero, whereas jobEnd falls back from sacct to scontrol and
 * reasonNeverClears takes a failing scontrol as its answer. Nothing is cached, so a caller that
 * polls starts the tools anew each time.
 */
#include "cli/cluster/slurm.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "cli/cluster/program_run.h"
#include "media/av/errors.h"

namespace cli {
namespace {

std::string joined(const std::vector<std::string>& ids) {
    std::string text;
    for (const std::string& id : ids) text += (text.empty() ? "" : ",") + id;
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Blank text has no first character to keep, and substr would throw on npos.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

[[noreturn]] void refused(const std::string& program, const ProgramResult& result) {
    // The error stream is preferred; standard output is quoted only when the program wrote nothing
    // there.
    const std::string said = trimmed(result.err.empty() ? result.out : result.err);
    throw media::RunError(program + " failed (exit status " + std::to_string(result.status) + ")" +
                          (said.empty() ? "" : ": " + said));
}

// "EXIT:SIGNAL" as Slurm gives a job's exit code, with the job's state.
JobEnd endFrom(const std::string& state, const std::string& exitCode) {
    JobEnd end;
    end.state = state;
    const auto colon = exitCode.find(':');
    int exit = 0;
    int signal = 0;
    const char* text = exitCode.data();
    // Without a colon the min picks the whole text as the exit code. Text that is no number leaves
    // the 0 set above.
    std::from_chars(text, text + std::min(colon, exitCode.size()), exit);
    if (colon != std::string::npos) std::from_chars(text + colon + 1, text + exitCode.size(), signal);
    // A signal outranks the exit code: "0:9" gives 137 and "2:0" gives 2. A zero code counts as
    // success only for COMPLETED, so CANCELLED with "0:0" keeps JobEnd's default of 1.
    if (signal != 0) {
        end.status = 128 + signal;
    } else if (exit != 0 || state == "COMPLETED") {
        end.status = exit;
    }
    return end;
}

// The value of `key`=... in scontrol's one-line record.
std::string recordField(const std::string& record, const std::string& key) {
    // The leading space makes the key match only at the start of a field, not as the tail of a
    // longer key; the record gets one too, so that its first field can match.
    const std::string wanted = " " + key + "=";
    const auto at = (" " + record).find(wanted);
    if (at == std::string::npos) return "";
    // The position was found in the text with the added space, hence one less in the record
    // itself. For JobState in "JobId=7 JobState=FAILED", at is 8 and from is 8 + 10 - 1 = 17, the
    // F.
    const auto from = at + wanted.size() - 1;
    return record.substr(from, record.find(' ', from) - from);
}

}  // namespace

std::string submitJob(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"sbatch", "--parsable"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProgramResult result = runProgram(argv);
    if (result.status != 0) refused("sbatch", result);
    // --parsable prints "ID" or "ID;CLUSTER".
    const std::string line = trimmed(result.out);
    const std::string id = line.substr(0, line.find(';'));
    // The id goes into later commands and dependency options, so anything but digits is rejected
    // here: "123;west" yields 123, while an empty line throws.
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
        throw media::RunError("sbatch printed no job id: " + line);
    }
    return id;
}

std::vector<JobState> jobStates(const std::vector<std::string>& ids) {
    const ProgramResult result = runProgram(
        {"squeue", "--noheader", "--array", "--states=all", "--jobs=" + joined(ids), "--format=%i %T %r"});
    if (result.status != 0) refused("squeue", result);
    std::vector<JobState> states;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        JobState job;
        if (!(words >> job.id >> job.state)) continue;
        // A reason may contain spaces, so it takes the rest of the line instead of one word. Lines
        // without both an id and a state were skipped above.
        std::getline(words, job.reason);
        job.reason = trimmed(job.reason);
        if (job.reason == "None") job.reason.clear();
        states.push_back(job);
    }
    return states;
}

bool reasonNeverClears(const std::string& reason) {
    // What no waiting mends: the job asks for more than its partition, account or QOS allows.
    static const char* const lasting[] = {"PartitionTimeLimit",
                                          "PartitionNodeLimit",
                                          "InvalidAccount",
                                          "InvalidQOS",
                                          "BadConstraints",
                                          "AccountNotAllowed",
                                          "QOSMaxWallDurationPerJobLimit",
                                          "DependencyNeverSatisfied"};
    // Only the part before the first comma is compared, and in full: a reason that merely contains
    // one of the names does not match.
    const std::string name = reason.substr(0, reason.find(','));
    if (std::any_of(std::begin(lasting), std::end(lasting), [&name](const char* n) { return name == n; }))
        return true;
    // "ReqNodeNotAvail, UnavailableNodes:n1,n2": lasting when one of them is no node of the cluster.
    const std::string unavailable = "UnavailableNodes:";
    const auto at = reason.find(unavailable);
    if (name != "ReqNodeNotAvail" || at == std::string::npos) return false;
    std::istringstream nodes(reason.substr(at + unavailable.size()));
    for (std::string node; std::getline(nodes, node, ',');) {
        if (!node.empty() && runProgram({"scontrol", "--oneliner", "show", "node", node}).status != 0)
            return true;
    }
    return false;
}

std::int64_t maxArraySize() {
    const ProgramResult result = runProgram({"scontrol", "show", "config"});
    if (result.status != 0) refused("scontrol", result);
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key;
        std::string equals;
        std::int64_t value = 0;
        // The line wanted looks like "MaxArraySize = 1001". Where the third word is no number the
        // extraction fails and the line is passed over.
        if (words >> key >> equals >> value && key == "MaxArraySize" && equals == "=") return value;
    }
    throw media::RunError("scontrol show config names no MaxArraySize");
}

// A state missing from the list counts as active, so a caller goes on waiting for a job in a state
// this code does not know.
bool stillActive(const std::string& state) {
    static const char* const ended[] = {"COMPLETED", "FAILED",    "CANCELLED", "TIMEOUT",      "NODE_FAIL",
                                        "PREEMPTED", "BOOT_FAIL", "DEADLINE",  "OUT_OF_MEMORY"};
    return std::none_of(std::begin(ended), std::end(ended),
                        [&state](const char* name) { return state == name; });
}

JobEnd jobEnd(const std::string& id) {
    const ProgramResult accounted = runProgram(
        {"sacct", "--noheader", "--parsable2", "--allocations", "--jobs=" + id, "--format=State,ExitCode"});
    // Only the first line is read, which is enough for the one allocation asked about.
    const std::string line = trimmed(accounted.out.substr(0, accounted.out.find('\n')));
    if (accounted.status == 0 && !line.empty()) {
        const auto bar = line.find('|');
        // sacct writes "CANCELLED by 0" for a cancelled job.
        const std::string state = line.substr(0, std::min(bar, line.find(' ')));
        return endFrom(state, bar == std::string::npos ? "" : line.substr(bar + 1));
    }
    // Reached when sacct fails or prints nothing for the job. Both tools' messages go into the
    // error if scontrol has no record either.
    const ProgramResult shown = runProgram({"scontrol", "--oneliner", "show", "job", id});
    const std::string record = trimmed(shown.out);
    if (shown.status != 0 || record.empty()) {
        throw media::RunError("cannot learn how job " + id + " ended: sacct: " + trimmed(accounted.err) +
                              "; scontrol: " + trimmed(shown.err));
    }
    return endFrom(recordField(record, "JobState"), recordField(record, "ExitCode"));
}

}  // namespace cli
