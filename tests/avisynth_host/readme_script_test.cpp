// The README's AviSynth+ script, read from README.md and played as AviSynth+ plays it: its
// numbers are the filter's defaults, its preroll covers the longest stability window, it appends
// the last frame and trims the first outputs as often as the filter lags, on the video alone, and
// puts the source's sound back. Fed through the AviSynth+-like host that way, the frames are the
// ones our host library gives with lag compensation.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "host/host.h"
#include "module/settings.h"
#include "tests/avisynth_host/picture_runs.h"

namespace scenes {
namespace {

// The lines of the README's block marked avs.
std::vector<std::string> readmeScript() {
    std::ifstream file(FLIMMERS_README);
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(file, line);) {
        if (inside && line.rfind("```", 0) == 0) break;
        if (inside) lines.push_back(line);
        if (line == "```avs") inside = true;
    }
    return lines;
}

// The first match of `pattern` among the lines; empty when none.
std::smatch findLine(const std::vector<std::string>& lines, const std::regex& pattern) {
    for (const std::string& line : lines) {
        std::smatch match;
        if (std::regex_match(line, match, pattern)) return match;
    }
    return {};
}

host::Frame hostFrame(const avs::Picture& p) {
    host::Frame frame = host::Frame::blank(p.w, p.h);
    for (std::int32_t y = 0; y < p.h; ++y)
        std::copy_n(p.bytes.data() + 4 * std::size_t(p.w) * std::size_t(y), 4 * p.w, frame.pictureRow(y));
    return frame;
}

struct Script {
    std::string function;
    int preroll = 0;
    std::string source;  // the clip with sound
    std::string video;   // the source without it
    std::string lastFrame;
    int appended = 0;  // copies of the last frame appended (nothing else may be)
    int trimmed = 0;   // outputs dropped at the start
    std::vector<std::int32_t> numbers;
    std::string filtered;
    std::smatch dub;
};

Script readScript(const std::vector<std::string>& lines) {
    Script s;
    const std::smatch load =
        findLine(lines, std::regex(R"re(LoadVirtualdubPlugin\("[^"]+", "(\w+)", (\d+)\))re"));
    if (!load.empty()) {
        s.function = load[1];
        s.preroll = std::stoi(load[2]);
    }
    const std::smatch source =
        findLine(lines, std::regex(R"re((\w+) = AviSource\("[^"]+"\)\.ConvertToRGB32\(\))re"));
    if (!source.empty()) s.source = source[1];
    const std::smatch video = findLine(lines, std::regex(R"re((\w+) = (\w+)\.KillAudio\(\))re"));
    if (!video.empty() && video[2] == s.source) s.video = video[1];
    const std::smatch last =
        findLine(lines, std::regex(R"re((\w+) = (\w+)\.Trim\((\w+)\.FrameCount - 1, -1\))re"));
    if (!last.empty() && last[2] == s.video && last[3] == s.video) s.lastFrame = last[1];
    const std::smatch filter = findLine(
        lines, std::regex(R"re((\w+) = \((\w+)((?: \+ \w+)*)\)\.(\w+)\(([\d, ]+)\)\.Trim\((\d+), 0\))re"));
    if (!filter.empty() && filter[2] == s.video && filter[4] == s.function) {
        s.filtered = filter[1];
        std::istringstream added(filter[3].str());
        for (std::string plus, clip; added >> plus >> clip;) {
            s.appended = clip == s.lastFrame && s.appended >= 0 ? s.appended + 1 : -1;
        }
        std::istringstream numbers(std::regex_replace(filter[5].str(), std::regex(","), " "));
        for (std::int32_t n; numbers >> n;) s.numbers.push_back(n);
        s.trimmed = std::stoi(filter[6]);
    }
    s.dub = findLine(lines, std::regex(R"re(AudioDubEx\((\w+), (\w+)\))re"));
    return s;
}

TEST(ReadmeScript, KeepsTheSoundInStepAndGivesTheHostsFrames) {
    const std::vector<std::string> lines = readmeScript();
    ASSERT_FALSE(lines.empty()) << "no avs block in " << FLIMMERS_README;
    const Script s = readScript(lines);
    ASSERT_FALSE(s.function.empty()) << "no LoadVirtualdubPlugin line";
    EXPECT_GE(s.preroll, numericSettings.back().maximum)
        << "the preroll is shorter than the longest stability window";
    ASSERT_FALSE(s.source.empty()) << "no source clip made RGB32";
    ASSERT_FALSE(s.video.empty()) << "the frames are not edited on the video alone (KillAudio)";
    ASSERT_FALSE(s.lastFrame.empty()) << "no clip of the video's last frame";
    ASSERT_FALSE(s.filtered.empty()) << "no filtered line of the video, the last frame appended, trimmed";
    ASSERT_FALSE(s.dub.empty()) << "the sound is not put back (AudioDubEx)";
    EXPECT_EQ(s.dub[1], s.filtered);
    EXPECT_EQ(s.dub[2], s.source);
    EXPECT_EQ(s.dub.str(), lines.back()) << "the script's result is not the filtered video with the sound";

    // The numbers the README calls the defaults are the settings table's.
    std::vector<std::int32_t> defaults;
    for (const NumericSetting& setting : numericSettings) defaults.push_back(setting.defaultValue);
    defaults.push_back(denoiseDefault);
    EXPECT_EQ(s.numbers, defaults);

    host::Module library(FLIMMERS_MODULE_PATH);
    host::Instance reference(library);
    const int lag = reference.lag();
    EXPECT_EQ(s.appended, lag);
    EXPECT_EQ(s.trimmed, lag);

    // The script played: every frame, then the last one as often as appended, each call's output
    // the frame fed; the first `trimmed` outputs dropped.
    constexpr std::int32_t w = 33;
    constexpr std::int32_t h = 17;
    constexpr int frames = 12;
    avs::Module module(FLIMMERS_MODULE_PATH);
    avs::Instance played(module, s.numbers);
    played.start(w, h);
    std::vector<std::uint64_t> kept;
    for (int call = 0; call < frames + s.appended; ++call) {
        avs::Frame in(picture(w, h, 7, std::min(call, frames - 1)), 99 + static_cast<std::uint64_t>(call));
        avs::Frame out(w, h, 5 + static_cast<std::uint64_t>(call));
        played.run(in, out);
        if (call >= s.trimmed) kept.push_back(pixelRowsHash(out.data(), w, h, out.pitch()));
    }
    played.end();

    reference.replayScript(configLine(s.numbers));
    reference.start(w, h);
    host::FrameStream stream(reference, true);
    std::vector<std::uint64_t> expected;
    host::Frame out;
    for (int t = 0; t < frames; ++t) {
        if (stream.push(hostFrame(picture(w, h, 7, t)), out))
            expected.push_back(pixelRowsHash(out.bytes.data(), w, h, out.pitch));
    }
    while (stream.flush(out)) expected.push_back(pixelRowsHash(out.bytes.data(), w, h, out.pitch));
    reference.end();
    EXPECT_EQ(kept, expected);
}

}  // namespace
}  // namespace scenes
