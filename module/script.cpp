#include "module/script.h"

#include <cstdio>

#include "engine/instance_data.h"
#include "module/settings.h"

namespace {

int flagValue(std::uint8_t flag) { return flag != 0 ? 1 : 0; }

// The script line lists the numeric settings in the order of the settings table.
std::int32_t settingValue(const InstanceData& inst, std::size_t index) {
    return inst.*numericSettings[index].field;
}

}  // namespace

bool VD_CDECL fssProc(FilterActivation* fa, const FilterFunctions*, char* buf, int buflen) {
    if (buflen <= 0) return false;
    const InstanceData& inst = instanceOf(fa);
    const int length = std::snprintf(buf, static_cast<std::size_t>(buflen), "Config(%d,%d,%d,%d,%d,%d,%d)",
                                     settingValue(inst, 0), settingValue(inst, 1), settingValue(inst, 2),
                                     settingValue(inst, 3), settingValue(inst, 4), settingValue(inst, 5),
                                     flagValue(inst.denoise));
    if (length >= 0 && length < buflen) return true;
    buf[0] = '\0';
    return false;
}

// The host calls this only with the seven integers that the argument list "0iiiiiii" declares.
void VD_CDECL Config(IScriptInterpreter*, void* activation, CScriptValue* argv, int) {
    InstanceData& inst = instanceOf(static_cast<FilterActivation*>(activation));
    for (std::size_t i = 0; i < numericSettings.size(); ++i) {
        inst.*numericSettings[i].field = scriptClamp(numericSettings[i], argv[i].asInt());
    }
    inst.denoise = argv[numericSettings.size()].asInt() != 0;
}

// The host gives no length: the bound is the longest line any settings can produce. The
// stability window is not shown.
void VD_CDECL stringProc(const FilterActivation* fa, const FilterFunctions*, char* buf) {
    const InstanceData& inst = instanceOf(fa);
    std::snprintf(buf, descriptionMaxLength + 1, " params: %d %d %d %d %d %s %s", inst.threshold,
                  inst.blackLevel, inst.whiteLevel, inst.colorTolerance, inst.maxWidth,
                  inst.denoise ? " denoise" : "", inst.debug ? " debug" : "");
}
