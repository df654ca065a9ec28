/*
 * Decides whether a path names a series of images and how the image demuxer should open it. An
 * existing file of that name comes first, then a frame-number pattern, then a glob. For a pattern
 * the folder is listed and the numbers of matching files are sorted: an unbroken run is opened by
 * the pattern itself, while a run with allowed gaps becomes a glob matching the same count of
 * digits.
 */
#include "media/read/image_sequence_input.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "media/av/errors.h"

namespace media {
namespace {

namespace fs = std::filesystem;

// A file name with one frame number: prefix, the number (at least `width` digits, zero-padded), suffix.
struct NumberedName {
    std::string prefix;
    std::string suffix;
    std::size_t width = 0;

    // Width 4 turns 86 into "0086"; 12345 is longer than the width and stays whole.
    std::string named(std::int64_t number) const {
        std::string digits = std::to_string(number);
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        return prefix + digits + suffix;
    }
};

// The name's one "%d" or "%0Nd" ("%%" is a '%'), as FFmpeg's image demuxer reads it.
std::optional<NumberedName> numberedName(const std::string& name) {
    NumberedName parsed;
    bool found = false;
    // Literal text goes to the prefix until the number is found, then to the suffix.
    std::string* part = &parsed.prefix;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            *part += name[i];
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            *part += '%';
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])) != 0) ++end;
        // Refuses a second number, a '%' with no 'd' after its digits, and a width of more than
        // three digits. In "frame_%05d.png" i is 6 and end is 9, which gives width 5.
        if (found || end >= name.size() || name[end] != 'd' || end - i > 4) return std::nullopt;
        if (end > i + 1) parsed.width = std::stoul(name.substr(i + 1, end - i - 1));
        found = true;
        part = &parsed.suffix;
        // Leaves i on the 'd', which the loop's own step then passes.
        i = end;
    }
    if (!found) return std::nullopt;
    return parsed;
}

// The number in `file` when it is a name of the pattern, as FFmpeg would write it.
std::optional<std::int64_t> numberIn(const std::string& file, const NumberedName& pattern) {
    const std::size_t fixed = pattern.prefix.size() + pattern.suffix.size();
    // The length test comes first: it leaves room for at least one digit and keeps prefix and
    // suffix from overlapping in the name.
    if (file.size() <= fixed || file.compare(0, pattern.prefix.size(), pattern.prefix) != 0 ||
        file.compare(file.size() - pattern.suffix.size(), pattern.suffix.size(), pattern.suffix) != 0) {
        return std::nullopt;
    }
    const std::string digits = file.substr(pattern.prefix.size(), file.size() - fixed);
    // Eighteen digits fit in 64 bits, so stoll cannot overflow.
    if (digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        return std::nullopt;
    }
    const std::int64_t number = std::stoll(digits);
    // Writing the number back must give the same name: with width 4, "0012" passes but "12" and
    // "00012" do not. So no number can come from two files.
    if (pattern.named(number) != file) return std::nullopt;
    return number;
}

std::string globEscaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        // Escaping makes these characters of the prefix and suffix match only themselves in the
        // glob.
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '{' || c == '}' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

bool isGlob(const std::string& name) { return name.find_first_of("*?[") != std::string::npos; }

}  // namespace

std::optional<ImageSequenceInput> findImageSequence(const std::string& path, bool allowGaps) {
    std::error_code error;
    // A file really called "%03d.png" is thus opened as itself.
    if (fs::exists(path, error)) return std::nullopt;
    const fs::path whole(path);
    const std::string name = whole.filename().string();
    const fs::path folder = whole.parent_path().empty() ? fs::path(".") : whole.parent_path();
    const std::optional<NumberedName> pattern = numberedName(name);
    if (!pattern) {
        if (!isGlob(name)) return std::nullopt;
        return ImageSequenceInput{path, "glob", 1};
    }

    std::vector<std::int64_t> numbers;
    std::vector<std::size_t> widths;
    // A folder that cannot be listed ends the loop through `error`; if no number was found by
    // then, the path counts as no sequence.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string file = entry->path().filename().string();
        if (const std::optional<std::int64_t> number = numberIn(file, *pattern)) {
            numbers.push_back(*number);
            // Prefix and suffix are the same for each match, so name lengths differ only when the
            // digit counts do.
            widths.push_back(file.size());
        }
    }
    if (numbers.empty()) return std::nullopt;
    std::sort(numbers.begin(), numbers.end());
    // Finds the last number before the first gap: 1, 2, 5 stops at 2, and the exception names file
    // 3.
    const auto gap = std::adjacent_find(numbers.begin(), numbers.end(),
                                        [](std::int64_t a, std::int64_t b) { return b != a + 1; });
    if (gap == numbers.end()) return ImageSequenceInput{path, "sequence", numbers.front()};
    if (!allowGaps) throw SequenceGap(path, (whole.parent_path() / pattern->named(*gap + 1)).string());
    // Name order is number order only at equal width: "11" sorts before "9".
    if (std::adjacent_find(widths.begin(), widths.end(), std::not_equal_to<>()) != widths.end()) {
        throw RunError(path +
                       ": the numbers across its gaps are not all of one width, so the order of "
                       "the files is not that of their names");
    }
    std::string digits;
    // One class per digit: prefix "a_" and suffix ".png" take 6 of the 10 characters of
    // "a_0012.png", leaving four.
    for (std::size_t i = pattern->prefix.size() + pattern->suffix.size(); i < widths.front(); ++i)
        digits += "[0-9]";
    const std::string glob = globEscaped(pattern->prefix) + digits + globEscaped(pattern->suffix);
    return ImageSequenceInput{(whole.parent_path() / glob).string(), "glob", numbers.front()};
}

}  // namespace media
