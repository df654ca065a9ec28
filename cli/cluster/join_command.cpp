/*
 * Joins finished parts into one output, or refuses with a list of what is wrong. Everything is
 * read and checked before the output is opened: each part is compared with its manifest, with the
 * input and with the first readable part's encoding, then the ranges are checked together for
 * coverage. Problems with parts are gathered rather than thrown one by one, so a single run names
 * them all.
 */
#include "cli/cluster/join_command.h"

#include <algorithm>
#include <map>

#include "cli/cluster/part_identity.h"
#include "cli/failure.h"
#include "cli/messages.h"
#include "media/av/errors.h"
#include "media/files/output_file.h"
#include "media/files/same_file.h"
#include "media/read/frame_index.h"
#include "split/join_limits.h"
#include "split/part_coverage.h"
#include "split/part_joiner.h"

namespace cli {
namespace {

std::string lines(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& problem : problems) text += "\n  " + problem;
    return text;
}

// The settings line most of the manifests hold (the first of them on a tie).
std::string usualSettings(const std::vector<std::optional<split::PartManifest>>& manifests) {
    std::map<std::string, int> counts;
    std::string usual;
    for (const auto& manifest : manifests) {
        if (!manifest) continue;
        // The strict comparison keeps the settings that reached the highest count first: for A, B,
        // B, A the result is B, as the last A only draws level. With no manifests at all the
        // result stays empty.
        if (++counts[manifest->settings] > counts[usual]) usual = manifest->settings;
    }
    return usual;
}

}  // namespace

std::optional<pipeline::FrameRange> declaredRange(const std::optional<split::PartManifest>& manifest) {
    if (!manifest) return std::nullopt;
    return manifest->range;
}

std::string partProblem(const split::PartVideo& part, const std::optional<split::PartManifest>& manifest,
                        const split::InputFingerprint& input, const std::string& settings) {
    if (!manifest) {
        return part.path + ": no manifest " + split::manifestPath(part.path) +
               " beside it; not a finished part of flimmers --frames --manifest";
    }
    // Both ends are inclusive: 100 frames from 500 on give 500 to 599. The range comes from the
    // frames found in the part, not from its manifest, so a manifest claiming another range shows
    // up as a difference.
    const pipeline::FrameRange held{part.first, part.first + part.frames - 1};
    const std::vector<std::string> differences =
        split::manifestDifferences(*manifest, expectedManifest(input, settings, held, part.packets));
    std::string text;
    for (const std::string& difference : differences) text += (text.empty() ? "" : "; ") + difference;
    return text.empty() ? text : part.path + ": " + text;
}

int runJoin(const JoinCommand& options) {
    // These refusals need only the names, so they come before the input is fingerprinted and
    // indexed. The output may be neither the input nor a part, since all of them are still to be
    // read.
    split::refuseUnjoinableOutput(options.output);
    media::refuseOutputThatIsInput(options.output, options.input);
    for (const std::string& part : options.parts) media::refuseOutputThatIsInput(options.output, part);
    const split::InputFingerprint fingerprint = split::fingerprintInput(options.input);
    const media::FrameIndex input = media::indexFrames(options.input);
    split::refuseUntimedInput(options.input, input);

    std::vector<std::string> problems;
    std::vector<split::PartVideo> parts;
    std::vector<std::optional<split::PartManifest>> manifests;
    for (const std::string& path : options.parts) {
        try {
            // The manifest is read first because its range is handed to readPart. Both lists grow
            // only once readPart has succeeded, which keeps parts[i] and manifests[i] about the
            // same file; a part that fails adds a problem and the loop goes on.
            std::optional<split::PartManifest> manifest = split::readManifest(path);
            parts.push_back(split::readPart(path, input, declaredRange(manifest)));
            manifests.push_back(std::move(manifest));
        } catch (const media::RunError& e) {
            problems.push_back(failureOf(e).message);
        }
    }
    // This needs every manifest read, so it cannot move into the loop above: a part is at fault
    // when its settings differ from the usual ones.
    const std::string settings = usualSettings(manifests);
    std::vector<split::NamedPart> named;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const split::PartVideo& part = parts[i];
        named.push_back({part.path, {part.first, part.first + part.frames - 1}});
        if (const std::string problem = partProblem(part, manifests[i], fingerprint, settings);
            !problem.empty())
            problems.push_back(problem);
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

    // Sorting has to wait until here, as it breaks the pairing of parts[i] with manifests[i] that
    // the checks rely on. From here on the parts run in frame order, whatever order they were
    // given in.
    std::sort(parts.begin(), parts.end(),
              [](const split::PartVideo& a, const split::PartVideo& b) { return a.first < b.first; });
    media::OutputFile file(options.output);
    media::VideoOutput target;
    target.name = options.output;
    target.writePath = file.writePath();
    split::joinParts(options.input, input, parts, target);
    // Reached only when joinParts has returned without throwing, so a failed join is never
    // committed.
    file.commit();
    say("joined " + counted(static_cast<std::int64_t>(parts.size()), "part") + ", " +
        counted(input.frames, "frame") + ", into " + options.output);
    return 0;
}

}  // namespace cli
