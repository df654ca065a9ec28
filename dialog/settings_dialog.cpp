// The settings dialog: edits the instance's settings in place while it is open, so that the host's
// preview shows each change at once; OK commits the six number boxes, clamped, and Cancel puts
// back the settings found at the opening.
#include "dialog/settings_dialog.h"

#include <commctrl.h>

#include "dialog/control_bindings.h"
#include "dialog/preview_coupling.h"

namespace {

// The record lives in the dialog's pointer-sized user slot (DWLP_USER), which holds a whole
// pointer on the 64-bit host as well.
InstanceData* recordOf(HWND dialog) {
    return reinterpret_cast<InstanceData*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// The box's text as a signed decimal number, or `fallback` when it holds none.
std::int32_t readNumberBox(HWND dialog, int box, std::int32_t fallback) {
    BOOL held = FALSE;
    const UINT value = GetDlgItemInt(dialog, box, &held, TRUE);
    return held ? static_cast<std::int32_t>(value) : fallback;
}

void writeNumberBox(HWND dialog, int box, std::int32_t value) {
    SetDlgItemInt(dialog, box, static_cast<UINT>(value), TRUE);
}

void setThumb(HWND dialog, int trackBar, std::int32_t position) {
    SendMessageA(GetDlgItem(dialog, trackBar), TBM_SETPOS, TRUE, position);
}

// The record stays reachable until OK or Cancel is handled; clearing it then makes the messages
// the window system still delivers while the dialog closes (a number box's focus loss) find none.
void closeDialog(HWND dialog, INT_PTR result) {
    SetWindowLongPtrA(dialog, DWLP_USER, 0);
    EndDialog(dialog, result);
}

BOOL onInitDialog(HWND dialog, LPARAM lParam) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    InstanceData& inst = *reinterpret_cast<InstanceData*>(lParam);
    inst.snapshot = settingsOf(inst);
    for (const NumberControls& controls : numberControls) {
        const NumericSetting& setting = *controls.setting;
        const std::int32_t value = inst.*setting.field;
        writeNumberBox(dialog, controls.numberBox, value);
        SendMessageA(GetDlgItem(dialog, controls.trackBar), TBM_SETRANGE, TRUE,
                     MAKELPARAM(setting.minimum, setting.maximum));
        setThumb(dialog, controls.trackBar, value);
    }
    for (const FlagControl& flag : flagControls) {
        CheckDlgButton(dialog, flag.checkBox, inst.*flag.field != 0 ? BST_CHECKED : BST_UNCHECKED);
    }
    handPreviewButton(inst, GetDlgItem(dialog, IDC_SHOW_PREVIEW));
    return TRUE;
}

// OK: every number box, in table order, read (its default when it holds no number) and clamped as
// at start; the track bars and check boxes are not read.
BOOL onOk(HWND dialog, InstanceData& inst) {
    for (const NumberControls& controls : numberControls) {
        const NumericSetting& setting = *controls.setting;
        const std::int32_t value = readNumberBox(dialog, controls.numberBox, setting.defaultValue);
        inst.*setting.field = startClamp(setting, value);
    }
    closeDialog(dialog, 0);
    return TRUE;
}

BOOL onCancel(HWND dialog, InstanceData& inst) {
    restoreSettings(inst, inst.snapshot);
    closeDialog(dialog, 1);
    return FALSE;
}

// The Threshold box acts when it loses the focus: an empty box counts as 0, and the number is
// stored as it stands (OK clamps it); the thumb follows within its own range.
void onThresholdBoxLeft(HWND dialog, InstanceData& inst) {
    const std::int32_t value = readNumberBox(dialog, thresholdControls.numberBox, 0);
    setThumb(dialog, thresholdControls.trackBar, value);
    inst.threshold = value;
    requestRedraw(inst);
}

void onCheckBox(HWND dialog, InstanceData& inst, const FlagControl& flag) {
    inst.*flag.field = IsDlgButtonChecked(dialog, flag.checkBox) != BST_UNCHECKED ? 1 : 0;
    requestRedraw(inst);
}

const FlagControl* flagOfCheckBox(int id) {
    for (const FlagControl& flag : flagControls) {
        if (flag.checkBox == id) return &flag;
    }
    return nullptr;
}

BOOL onCommand(HWND dialog, int id, int notification) {
    InstanceData* inst = recordOf(dialog);
    if (!inst) return FALSE;
    if (id == IDOK) return onOk(dialog, *inst);
    if (id == IDCANCEL) return onCancel(dialog, *inst);
    if (id == IDC_SHOW_PREVIEW) {
        togglePreview(*inst, GetDlgItem(dialog, IDC_SHOW_PREVIEW));
    } else if (id == thresholdControls.numberBox && notification == EN_KILLFOCUS) {
        onThresholdBoxLeft(dialog, *inst);
    } else if (const FlagControl* flag = flagOfCheckBox(id)) {
        onCheckBox(dialog, *inst, *flag);
    }
    return FALSE;
}

const NumberControls* controlsOfTrackBar(HWND dialog, HWND trackBar) {
    for (const NumberControls& controls : numberControls) {
        if (GetDlgItem(dialog, controls.trackBar) == trackBar) return &controls;
    }
    return nullptr;
}

// A thumb move stores the position as its setting and shows it in the paired box.
void onThumbMoved(HWND dialog, InstanceData& inst, const NumberControls& controls, WORD position) {
    inst.*controls.setting->field = position;
    writeNumberBox(dialog, controls.numberBox, position);
    requestRedraw(inst);
}

// A line or page step of the Threshold track bar moves the setting by exactly one, whatever the
// thumb did; down from 0 stays 0, and the result is clamped as OK clamps. The arithmetic is
// unsigned so that a number typed into the box at the edge of the 32-bit range wraps instead of
// overflowing; the clamp reads it as unsigned anyway.
void onThresholdStep(HWND dialog, InstanceData& inst, bool increase) {
    const auto current = static_cast<std::uint32_t>(inst.threshold);
    const std::uint32_t stepped = increase ? current + 1 : (current == 0 ? 0 : current - 1);
    inst.threshold = startClamp(*thresholdControls.setting, static_cast<std::int32_t>(stepped));
    writeNumberBox(dialog, thresholdControls.numberBox, inst.threshold);
    requestRedraw(inst);
}

BOOL onHScroll(HWND dialog, int code, WORD position, HWND trackBar) {
    InstanceData* inst = recordOf(dialog);
    const NumberControls* controls = controlsOfTrackBar(dialog, trackBar);
    if (!inst || !controls) return FALSE;
    const bool threshold = controls == &thresholdControls;
    switch (code) {
        case TB_THUMBTRACK:
        case TB_THUMBPOSITION: onThumbMoved(dialog, *inst, *controls, position); break;
        case TB_LINEUP:
        case TB_PAGEUP:
            if (threshold) onThresholdStep(dialog, *inst, false);
            break;
        case TB_LINEDOWN:
        case TB_PAGEDOWN:
            if (threshold) onThresholdStep(dialog, *inst, true);
            break;
        default: break;
    }
    return FALSE;
}

}  // namespace

INT_PTR CALLBACK settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: return onInitDialog(dialog, lParam);
        case WM_COMMAND: return onCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        case WM_HSCROLL:
            return onHScroll(dialog, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        default: return FALSE;
    }
}
