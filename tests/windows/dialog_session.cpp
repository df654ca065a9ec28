/*
 * Drives a modal dialog from a thread timer: configProc blocks inside runDialog while the dialog's
 * message loop delivers ticks, and each tick finds the dialog and runs the next step. The session
 * lives on runDialog's stack and reaches tick through `current`, so runs must not nest. Once the
 * steps are used up, a dialog that stays open is ended by force.
 */
#include "tests/windows/dialog_session.h"

#include <cstring>

namespace {

// The dialog is open for one session at a time, on this thread.
struct Session {
    const std::vector<DialogStep>* steps;
    std::size_t next;
    int idleTicks;
    bool busy;
    bool leftOpen;
};

Session* current = nullptr;

constexpr UINT tickMilliseconds = 10;
constexpr int idleTicksBeforeGivingUp = 100;  // about a second

BOOL CALLBACK findDialogWindow(HWND window, LPARAM found) {
    char name[16] = {};
    // #32770 is the window class of system dialogs; returning TRUE continues the enumeration.
    GetClassNameA(window, name, sizeof name);
    if (std::strcmp(name, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

HWND openDialog() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findDialogWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    Session& s = *current;
    // A step that pumps messages can let the timer fire again; this keeps the next step from
    // starting inside it.
    if (s.busy) return;
    HWND dialog = openDialog();
    if (!dialog) return;
    s.busy = true;
    if (s.next < s.steps->size()) {
        (*s.steps)[s.next++](dialog);
    } else if (++s.idleTicks > idleTicksBeforeGivingUp) {
        s.leftOpen = true;
        EndDialog(dialog, -100);
    }
    s.busy = false;
}

}  // namespace

DialogOutcome runDialog(FilterActivation& fa, const std::vector<DialogStep>& steps, HWND parent) {
    Session session{&steps, 0, 0, false, false};
    current = &session;
    const UINT_PTR timer = SetTimer(nullptr, 0, tickMilliseconds, tick);
    const int result = fa.filter->configProc(&fa, nullptr, parent);
    // The timer goes first, because tick dereferences `current`.
    KillTimer(nullptr, timer);
    current = nullptr;
    return {result, session.leftOpen, static_cast<int>(session.next)};
}
