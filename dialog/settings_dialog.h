// The dialog procedure of dialog 101.
#pragma once

#include <windows.h>

// WM_INITDIALOG takes the InstanceData to edit in lParam and keeps it in DWLP_USER until OK or
// Cancel; every other message finds it there, and is ignored once OK or Cancel has been handled.
INT_PTR CALLBACK settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
