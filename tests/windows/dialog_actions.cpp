/*
 * Drives a dialog's controls through window messages and reads their state back. Most actions use
 * SendMessageA, so the control or dialog has handled the message before the helper returns;
 * postKey instead queues its keys for the message loop. Controls are looked up by id on each use,
 * and no state is kept between calls.
 */
#include "tests/windows/dialog_actions.h"

#include <commctrl.h>

#include <cstring>
#include <vector>

HWND item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

void typeInto(HWND dialog, int box, const std::string& text) {
    HWND edit = item(dialog, box);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    // Everything is selected by now, so the first character replaces the old text; with no
    // character to send, a backspace has to delete the selection.
    if (text.empty()) SendMessageA(edit, WM_CHAR, VK_BACK, 0);
    for (char c : text) SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
}

void pasteInto(HWND dialog, int box, const std::string& text) {
    HWND edit = item(dialog, box);
    if (OpenClipboard(dialog)) {
        EmptyClipboard();
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        if (memory) {
            std::memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
            GlobalUnlock(memory);
            // Once SetClipboardData succeeds the system owns the memory, so it is freed here only
            // on failure.
            if (!SetClipboardData(CF_TEXT, memory)) GlobalFree(memory);
        }
        // The edit control opens the clipboard itself to paste, so it must be closed before
        // WM_PASTE.
        CloseClipboard();
    }
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, WM_PASTE, 0, 0);
}

void tabOut(HWND dialog) { SendMessageA(dialog, WM_NEXTDLGCTL, 0, FALSE); }

void click(HWND dialog, int button) { SendMessageA(item(dialog, button), BM_CLICK, 0, 0); }

// Sends the dialog the notification a track bar would send; the thumb itself is not moved by this.
void scroll(HWND dialog, int trackBar, int code, int position) {
    SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(code, position),
                 reinterpret_cast<LPARAM>(item(dialog, trackBar)));
}

// The keys go straight to the control's window procedure, bypassing the message loop and its
// dialog key handling.
void pressKeyOn(HWND dialog, int control, WPARAM key) {
    HWND window = item(dialog, control);
    SetFocus(window);
    SendMessageA(window, WM_KEYDOWN, key, 1);
    // Repeat count 1, with the previous-state and transition bits set, as for a real key release.
    SendMessageA(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

// Takes effect only when the message loop runs, which lets dialog navigation see keys such as Tab
// or Escape.
void postKey(HWND dialog, WPARAM key) {
    HWND focus = GetFocus();
    HWND target = focus ? focus : dialog;
    PostMessageA(target, WM_KEYDOWN, key, 1);
    PostMessageA(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

// Offsets count from the pressed point, not from the previous move: with the thumb's centre at 40,
// {5, -3} moves to 45, then 37. Positions are read while the button is still down, and the release
// comes at the last point.
DragResult dragThumb(HWND dialog, int trackBar, const std::vector<int>& offsets) {
    HWND bar = item(dialog, trackBar);
    RECT thumb{};
    SendMessageA(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    const int x = (thumb.left + thumb.right) / 2;
    const int y = (thumb.top + thumb.bottom) / 2;
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    DragResult result;
    int last = x;
    for (int offset : offsets) {
        last = x + offset;
        SendMessageA(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(last, y));
        result.positions.push_back(thumbOf(dialog, trackBar));
    }
    SendMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(last, y));
    return result;
}

std::string textOf(HWND dialog, int id) {
    // Longer text is cut to 63 characters and the terminator.
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

int thumbOf(HWND dialog, int trackBar) {
    return static_cast<int>(SendMessageA(item(dialog, trackBar), TBM_GETPOS, 0, 0));
}

int rangeMinimumOf(HWND dialog, int trackBar) {
    return static_cast<int>(SendMessageA(item(dialog, trackBar), TBM_GETRANGEMIN, 0, 0));
}

int rangeMaximumOf(HWND dialog, int trackBar) {
    return static_cast<int>(SendMessageA(item(dialog, trackBar), TBM_GETRANGEMAX, 0, 0));
}

bool checked(HWND dialog, int box) { return IsDlgButtonChecked(dialog, box) == BST_CHECKED; }
