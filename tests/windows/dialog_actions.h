// What a user does to the settings dialog, as window messages to its controls, and what the
// dialog shows. Each action goes through the control itself where the control has behaviour of its
// own (edit boxes, check boxes, track bars), so the dialog sees what a real user would cause.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

HWND item(HWND dialog, int id);

// Focuses the box, selects its text and types `text` over it, one character message at a time.
void typeInto(HWND dialog, int box, const std::string& text);
// Selects the box's text and pastes `text` over it from the clipboard.
void pasteInto(HWND dialog, int box, const std::string& text);
// Moves the focus on to the next control in tab order, as the Tab key does.
void tabOut(HWND dialog);
void click(HWND dialog, int button);

// A WM_HSCROLL from a track bar, as the track bar sends it.
void scroll(HWND dialog, int trackBar, int code, int position = 0);
// A key pressed and released on a control, handled by the control itself.
void pressKeyOn(HWND dialog, int control, WPARAM key);
// A key posted to the focused control, for the dialog's message loop to handle (Enter, Escape).
void postKey(HWND dialog, WPARAM key);

// Presses the mouse on the track bar's thumb, moves it by `offsets` pixels one after another
// (each relative to the press), and releases it after the last.
struct DragResult {
    std::vector<int> positions;  // the thumb position after each move
};
DragResult dragThumb(HWND dialog, int trackBar, const std::vector<int>& offsets);

std::string textOf(HWND dialog, int id);
int thumbOf(HWND dialog, int trackBar);
int rangeMinimumOf(HWND dialog, int trackBar);
int rangeMaximumOf(HWND dialog, int trackBar);
bool checked(HWND dialog, int box);
