/*
 * Brings a value into its setting's range, by unsigned or by signed comparison; the two differ on
 * negative input.
 */
#include "module/settings.h"

std::int32_t startClamp(const NumericSetting& setting, std::int32_t value) {
    // For the range 0 to 20, -1 reads as 4294967295 and gives 20, where scriptClamp gives 0.
    const auto u = static_cast<std::uint32_t>(value);
    if (u <= static_cast<std::uint32_t>(setting.minimum)) return setting.minimum;
    if (u >= static_cast<std::uint32_t>(setting.maximum)) return setting.maximum;
    return value;
}

std::int32_t scriptClamp(const NumericSetting& setting, std::int32_t value) {
    if (value <= setting.minimum) return setting.minimum;
    if (value >= setting.maximum) return setting.maximum;
    return value;
}
