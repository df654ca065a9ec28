/*
 * Checks all the parts against an index of the input before writing, then joins them in frame
 * order. Problems with reading, encoding and coverage gather in one list and are thrown together,
 * so a single run shows everything that has to be redone. The output is written under a temporary
 * path and committed only after the join has succeeded.
 */
#include "cli/cluster/join_command.h"

#include <algorithm>
#include <iostream>

#include "media/encoder_choice.h"
#include "media/errors.h"
#include "media/frame_index.h"
#include "media/output_file.h"
#include "media/part_joiner.h"
#include "media/same_file.h"
#include "pipeline/part_coverage.h"

namespace cli {
namespace {

std::string lines(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& problem : problems) text += "\n  " + problem;
    return text;
}

}  // namespace

int runJoin(const ClusterOptions& options) {
    media::outputFormatFor(options.output);
    media::refuseOutputThatIsInput(options.output, options.input);
    // The output may not be one of the parts either, since they are read while it is written.
    for (const std::string& part : options.parts) media::refuseOutputThatIsInput(options.output, part);
    const media::FrameIndex input = media::indexFrames(options.input);
    // The parts' frames are located in the input by their times, so without usable times there is
    // nothing to match against.
    if (input.pts.empty()) {
        throw media::RunError(options.input +
                              ": its video packets carry no distinct times, so the frames of the parts "
                              "cannot be found in it");
    }

    std::vector<std::string> problems;
    std::vector<media::PartVideo> parts;
    for (const std::string& path : options.parts) {
        // Only RunError is collected; any other exception ends the join at once. A part that fails
        // here is missing from `parts`, so the coverage check below does not count its frames.
        try {
            parts.push_back(media::readPart(path, input));
        } catch (const media::RunError& e) {
            problems.push_back(e.what());
        }
    }
    std::vector<pipeline::NamedPart> named;
    for (const media::PartVideo& part : parts) {
        // The range includes its last frame: a part starting at 100 with 50 frames covers 100 to
        // 149.
        named.push_back({part.path, {part.first, part.first + part.frames - 1}});
        const media::PartEncoding& first = parts.front().encoding;
        // Every part is compared with the first readable one, which trivially matches itself. When
        // both descriptions read the same, printing them would explain nothing, so the message
        // speaks of codec settings instead.
        if (!(part.encoding == first)) {
            const std::string how = part.encoding.text == first.text
                                        ? "its codec settings differ"
                                        : part.encoding.text + " against " + first.text;
            problems.push_back(part.path + ": its video is not encoded as " + parts.front().path + "'s (" +
                               how + ")");
        }
    }
    const std::vector<std::string> coverage = pipeline::coverageProblems(input.frames, named);
    problems.insert(problems.end(), coverage.begin(), coverage.end());
    if (!problems.empty()) {
        throw media::RunError("cannot join the parts into " + options.output + " (" + options.input +
                              " has " + std::to_string(input.frames) + " frames):" + lines(problems));
    }

    // The parts may be named in any order. Sorting waits until the checks have passed, so the
    // encoding messages above refer to the first part as the user listed them.
    std::sort(parts.begin(), parts.end(),
              [](const media::PartVideo& a, const media::PartVideo& b) { return a.first < b.first; });
    media::OutputFile file(options.output);
    media::VideoOutput target;
    target.name = options.output;
    target.writePath = file.temporaryPath();
    media::joinParts(options.input, parts, target);
    file.commit();
    std::cerr << "flimmers: joined " << parts.size() << (parts.size() == 1 ? " part, " : " parts, ")
              << input.frames << " frames, into " << options.output << '\n';
    return 0;
}

}  // namespace cli
