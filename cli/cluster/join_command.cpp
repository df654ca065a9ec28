#include "cli/cluster/join_command.h"

#include <algorithm>

#include "cli/failure.h"
#include "cli/messages.h"
#include "media/av/errors.h"
#include "media/files/output_file.h"
#include "media/files/same_file.h"
#include "media/read/frame_index.h"
#include "media/write/encoder_choice.h"
#include "split/part_coverage.h"
#include "split/part_joiner.h"

namespace cli {
namespace {

std::string lines(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& problem : problems) text += "\n  " + problem;
    return text;
}

}  // namespace

int runJoin(const JoinCommand& options) {
    media::outputFormatFor(options.output);
    media::refuseOutputThatIsInput(options.output, options.input);
    for (const std::string& part : options.parts) media::refuseOutputThatIsInput(options.output, part);
    const media::FrameIndex input = media::indexFrames(options.input);
    if (input.pts.empty()) {
        throw media::RunError(options.input +
                              ": its video packets carry no distinct times, so the frames of the parts "
                              "cannot be found in it");
    }

    std::vector<std::string> problems;
    std::vector<split::PartVideo> parts;
    for (const std::string& path : options.parts) {
        try {
            parts.push_back(split::readPart(path, input));
        } catch (const media::RunError& e) {
            problems.push_back(failureOf(e).message);
        }
    }
    std::vector<split::NamedPart> named;
    for (const split::PartVideo& part : parts) {
        named.push_back({part.path, {part.first, part.first + part.frames - 1}});
        const split::PartEncoding& first = parts.front().encoding;
        if (!(part.encoding == first)) {
            const std::string how = part.encoding.text == first.text
                                        ? "its codec settings differ"
                                        : part.encoding.text + " against " + first.text;
            problems.push_back(part.path + ": its video is not encoded as " + parts.front().path + "'s (" +
                               how + ")");
        }
    }
    const std::vector<std::string> coverage = split::coverageProblems(input.frames, named);
    problems.insert(problems.end(), coverage.begin(), coverage.end());
    if (!problems.empty()) {
        throw media::RunError("cannot join the parts into " + options.output + " (" + options.input +
                              " has " + std::to_string(input.frames) + " frames):" + lines(problems));
    }

    std::sort(parts.begin(), parts.end(),
              [](const split::PartVideo& a, const split::PartVideo& b) { return a.first < b.first; });
    media::OutputFile file(options.output);
    media::VideoOutput target;
    target.name = options.output;
    target.writePath = file.writePath();
    split::joinParts(options.input, parts, target);
    file.commit();
    say("joined " + std::to_string(parts.size()) + (parts.size() == 1 ? " part, " : " parts, ") +
        std::to_string(input.frames) + " frames, into " + options.output);
    return 0;
}

}  // namespace cli
