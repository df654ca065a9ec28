/*
 * Works out the paths of a split run's job folder and the text of its scripts and range list,
 * returning them without touching the disk. The range list, the part script and the join script
 * must agree: task N reads line N of the ranges and writes the file that part(N) names, which the
 * join script then lists.
 */
#include "cli/cluster/job_folder.h"

#include <algorithm>

namespace cli {
namespace {

// A file name in an sbatch --output pattern: '%' would start a replacement.
std::string literalInPattern(const std::string& name) {
    std::string escaped;
    for (const char c : name) {
        if (c == '%') escaped += '%';
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::string shellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so this closes the quoted text, adds an
            // escaped quote and opens it again.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

JobFolder::JobFolder(const std::filesystem::path& output, std::int64_t parts)
    : dir_(output.string() + ".flimmers"),
      extension_(output.extension().string()),
      parts_(parts),
      digits_(static_cast<int>(std::to_string(parts).size())) {}

std::filesystem::path JobFolder::part(std::int64_t n) const {
    std::string number = std::to_string(n);
    // With 250 parts digits_ is 3, so part 7 becomes 007. The max keeps a number longer than
    // digits_ from turning into a huge unsigned count.
    number.insert(0, static_cast<std::size_t>(std::max(0, digits_ - static_cast<int>(number.size()))), '0');
    return dir_ / ("part-" + number + extension_);
}

std::string JobFolder::partLogPattern() const {
    // Only the path is escaped; %a must stay live for Slurm to replace it with the task number,
    // which is not padded as the part's name is.
    return literalInPattern((logs() / "part-").string()) + "%a.log";
}

std::string JobFolder::joinLogPattern() const { return literalInPattern(joinLog().string()); }

std::string JobFolder::partScriptText(const std::string& flimmers, const std::string& input,
                                      const std::vector<std::string>& filterOptions) const {
    std::string options;
    for (const std::string& option : filterOptions) {
        options += ' ';
        options += shellQuoted(option);
    }
    const std::string partStem = (dir_ / "part-").string();
    // The printf repeats in sh the padding that part() does, so both must use digits_. The quoted
    // stem, "$number" and the quoted extension touch, and so form one word. With exec the task
    // ends with the status of flimmers itself.
    return "#!/bin/sh\n"
           "# Array task N of a split flimmers run: filters range N (line N of ranges) into part N.\n"
           "set -eu\n"
           "range=$(sed -n \"${SLURM_ARRAY_TASK_ID}p\" " +
           shellQuoted(ranges().string()) +
           ")\n"
           "number=$(printf '%0" +
           std::to_string(digits_) +
           "d' \"$SLURM_ARRAY_TASK_ID\")\n"
           "exec " +
           shellQuoted(flimmers) + " -q --frames \"$range\" --manifest" + options + " " + shellQuoted(input) +
           " " + shellQuoted(partStem) + "\"$number\"" + shellQuoted(extension_) + "\n";
}

std::string JobFolder::joinScriptText(const std::string& flimmers, const std::string& input,
                                      const std::string& output) const {
    std::string text =
        "#!/bin/sh\n"
        "# The join of a split flimmers run, once every array task has ended: fails, naming them, when\n"
        "# parts are missing.\n"
        "exec " +
        shellQuoted(flimmers) + " join " + shellQuoted(input) + " " + shellQuoted(output);
    for (std::int64_t n = 1; n <= parts_; ++n) text += " \\\n  " + shellQuoted(part(n).string());
    return text + "\n";
}

std::string rangesText(const std::vector<pipeline::FrameRange>& ranges) {
    std::string text;
    for (const pipeline::FrameRange& range : ranges) {
        text += std::to_string(range.first) + ":" + std::to_string(range.last) + "\n";
    }
    return text;
}

}  // namespace cli
