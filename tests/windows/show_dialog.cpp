// Opens the plug-in's settings dialog, as the host does, and holds it open for a few seconds, for
// taking a picture of it (scripts/dialog-screenshot). Once the dialog is drawn it prints
// "dialog X Y WIDTH HEIGHT", its place on the screen in pixels; then it cancels the dialog.
//   flimmers_show_dialog.exe [SECONDS]
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

#include "engine/instance_data.h"
#include "host/host.h"
#include "tests/windows/dialog_session.h"
#include "tests/windows/plugin_path.h"

int main(int argc, char** argv) {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    try {
        host::Module module(pluginPath());
        host::Instance instance(module);
        FilterActivation fa{};
        fa.filter = const_cast<FilterDefinition*>(&module.definition());
        fa.filter_data = &instance.record<InstanceData>();

        const DWORD shownAt = GetTickCount();
        std::vector<DialogStep> steps{[](HWND dialog) {
            RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            RECT r{};
            GetWindowRect(dialog, &r);
            std::printf("dialog %ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
            std::fflush(stdout);
        }};
        // One step per tick of about 10 ms: wait out the seconds, then cancel.
        steps.resize(steps.size() + static_cast<std::size_t>(seconds) * 100, [](HWND) {});
        steps.push_back([](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
        const DialogOutcome outcome = runDialog(fa, steps);
        if (outcome.stepsRun == 0) {
            std::fprintf(stderr, "the dialog could not be opened (result %d); is there a display?\n",
                         outcome.result);
            return 1;
        }
        std::printf("closed after %lu ms\n", static_cast<unsigned long>(GetTickCount() - shownAt));
        return 0;
    } catch (const host::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
