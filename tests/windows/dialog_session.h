// Opens the settings dialog through a module's configProc, as the host does, and drives it from
// inside its modal loop. Each step runs on its own tick of a thread timer, so that whatever a step
// posts (keys) passes through the dialog's own message loop before the next step runs.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "module/host_interface.h"

using DialogStep = std::function<void(HWND dialog)>;

struct DialogOutcome {
    int result;     // what configProc returned
    bool leftOpen;  // the steps ran out with the dialog still open; it was then ended by force
    int stepsRun;
};

DialogOutcome runDialog(FilterActivation& fa, const std::vector<DialogStep>& steps, HWND parent = nullptr);
