// The dialog's three uses of the host's preview, on the interface that configProc stored in the
// record. A host that opened the dialog without a preview interface gets no calls: the dialog then
// works the same, with nothing to show the changes.
#pragma once

#include "engine/instance_data.h"

// Hands the Show Preview button to the host, once the dialog's controls hold their values.
inline void handPreviewButton(const InstanceData& inst, HostWindow button) {
    if (inst.preview) inst.preview->InitButton(button);
}

// Shows the preview if it is hidden, hides it if it is shown.
inline void togglePreview(const InstanceData& inst, HostWindow button) {
    if (inst.preview) inst.preview->Toggle(button);
}

// Renders the previewed frame again with the settings as they stand: called once after every
// change of a setting, after the change is stored and its paired control shows it.
inline void requestRedraw(const InstanceData& inst) {
    if (inst.preview) inst.preview->RedoFrame();
}
