#include "dialog/config_proc.h"

#include "dialog/resource.h"
#include "dialog/settings_dialog.h"
#include "engine/instance_data.h"

int VD_CDECL configProc(FilterActivation* fa, const FilterFunctions*, HostWindow parent) {
    auto* inst = static_cast<InstanceData*>(fa->filter_data);
    inst->preview = fa->ifp;
    const INT_PTR result = DialogBoxParamA(fa->filter->module->hInstModule, MAKEINTRESOURCEA(IDD_FLIMMERS), parent,
                                           settingsDialogProc, reinterpret_cast<LPARAM>(inst));
    return static_cast<int>(result);
}
