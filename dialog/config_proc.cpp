#include "dialog/config_proc.h"

#include "dialog/resource.h"
#include "dialog/settings_dialog.h"
#include "engine/instance_data.h"
#include "module/module_handle.h"

// DialogBoxParamA answers an owner window that does not exist with 0 and no dialog, which the
// host would read as OK; such a call fails here with the window system's other failure result.
constexpr int dialogFailed = -1;

int VD_CDECL configProc(FilterActivation* fa, const FilterFunctions*, HostWindow parent) {
    InstanceData& inst = instanceOf(fa);
    inst.preview = fa->ifp;
    if (parent && !IsWindow(parent)) return dialogFailed;
    const INT_PTR result = DialogBoxParamA(registeredModuleHandle(), MAKEINTRESOURCEA(IDD_FLIMMERS), parent,
                                           settingsDialogProc, reinterpret_cast<LPARAM>(&inst));
    return static_cast<int>(result);
}
