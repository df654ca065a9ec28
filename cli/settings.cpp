#include "cli/settings.h"

#include <charconv>
#include <optional>

namespace cli {
namespace {

constexpr std::size_t lineValues = numericSettings.size() + 1;

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<std::int32_t> number(std::string_view text) {
    text = trimmed(text);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

FilterSettings defaultSettings() {
    FilterSettings settings;
    for (std::size_t i = 0; i < numericSettings.size(); ++i) settings.values[i] = numericSettings[i].defaultValue;
    return settings;
}

std::string configLine(const FilterSettings& settings) {
    std::string line = "Config(";
    for (std::int32_t value : settings.values) line += std::to_string(value) + ",";
    line += settings.denoise ? "1)" : "0)";
    return line;
}

bool readConfigLine(std::string_view line, FilterSettings& settings) {
    line = trimmed(line);
    if (!line.empty() && line.back() == ';') line = trimmed(line.substr(0, line.size() - 1));
    constexpr std::string_view head = "Config(";
    const auto start = line.find(head);
    if (start == std::string_view::npos || (start > 0 && line[start - 1] != '.') || line.back() != ')') return false;
    std::string_view list = line.substr(start + head.size(), line.size() - start - head.size() - 1);

    std::array<std::int32_t, lineValues> values{};
    for (std::size_t i = 0; i < lineValues; ++i) {
        const auto comma = list.find(',');
        const bool last = i + 1 == lineValues;
        if (last != (comma == std::string_view::npos)) return false;
        const auto value = number(list.substr(0, comma));
        if (!value) return false;
        values[i] = *value;
        if (!last) list.remove_prefix(comma + 1);
    }
    for (std::size_t i = 0; i < numericSettings.size(); ++i) settings.values[i] = values[i];
    settings.denoise = values[numericSettings.size()] != 0;
    return true;
}

}  // namespace cli
