// A test that opens the settings dialog of the real plug-in: the DLL loaded by our host library,
// one instance with its defaults, and a raw preview object watching the instance's record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialog/resource.h"
#include "engine/instance_data.h"
#include "host/host.h"
#include "tests/preview/raw_preview.h"
#include "tests/windows/dialog_actions.h"
#include "tests/windows/dialog_session.h"
#include "tests/windows/plugin_path.h"

// What the dialog shows for each numeric setting, as the user is promised it: the track bar and
// number box, the track bar's range, and the value OK takes for an empty box.
struct DialogSetting {
    const char* name;
    std::int32_t InstanceData::*field;
    std::int32_t SettingsSnapshot::*seen;  // the same setting as a preview call saw it
    int trackBar;
    int numberBox;
    int minimum;
    int maximum;
    int defaultValue;
};

inline const DialogSetting dialogSettings[] = {
    {"threshold", &InstanceData::threshold, &SettingsSnapshot::threshold, 1006, 1002, 0, 20, 12},
    {"blackLevel", &InstanceData::blackLevel, &SettingsSnapshot::blackLevel, 1007, 1003, 0, 128, 64},
    {"whiteLevel", &InstanceData::whiteLevel, &SettingsSnapshot::whiteLevel, 1008, 1004, 128, 255, 192},
    {"colorTolerance", &InstanceData::colorTolerance, &SettingsSnapshot::colorTolerance, 1009, 1010, 0, 24,
     12},
    {"maxWidth", &InstanceData::maxWidth, &SettingsSnapshot::maxWidth, 1011, 1012, 0, 128, 48},
    {"stabilityWindow", &InstanceData::stabilityWindow, &SettingsSnapshot::stabilityWindow, 1013, 1014, 5, 8,
     7},
};

inline const DialogSetting& thresholdSetting = dialogSettings[0];

inline std::vector<int> slotsOf(const std::vector<PreviewCall>& calls) {
    std::vector<int> slots;
    for (const PreviewCall& call : calls) slots.push_back(call.slot);
    return slots;
}

// Names the cases of a parameterised test after their `name` member.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& c) {
    return c.param.name;
}

inline std::uintptr_t windowWord(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

class DialogTest : public ::testing::Test {
protected:
    DialogTest() : module_(pluginPath()), instance_(module_) { preview_.watch(&record()); }

    InstanceData& record() { return instance_.record<InstanceData>(); }
    SettingsSnapshot settings() { return storedSettings(record()); }
    std::int32_t& setting(const DialogSetting& s) { return record().*s.field; }

    // Runs configProc with the steps, as the host opens the dialog; the steps must close it.
    int open(const std::vector<DialogStep>& steps, bool withPreview = true, HWND owner = nullptr) {
        FilterActivation fa{};
        fa.filter = const_cast<FilterDefinition*>(&module_.definition());
        fa.filter_data = &instance_.record<InstanceData>();
        fa.ifp = withPreview ? preview_.object() : nullptr;
        const DialogOutcome outcome = runDialog(fa, steps, owner);
        EXPECT_FALSE(outcome.result == -1 && outcome.stepsRun == 0)
            << "the dialog could not be created (Wine needs a display: run under xvfb-run)";
        EXPECT_FALSE(outcome.leftOpen) << "the steps left the dialog open after step " << outcome.stepsRun;
        EXPECT_EQ(outcome.stepsRun, static_cast<int>(steps.size()))
            << "the dialog closed before its last step";
        return outcome.result;
    }

    // The preview calls after the opening's InitButton.
    std::vector<PreviewCall> callsAfterOpening() const {
        std::vector<PreviewCall> calls = preview_.calls();
        if (!calls.empty() && calls.front().slot == InitButtonSlot) calls.erase(calls.begin());
        return calls;
    }

    host::Module module_;
    host::Instance instance_;
    RawPreview preview_;
};

// Steps that end the dialog.
inline void pressOk(HWND dialog) { click(dialog, IDOK); }
inline void pressCancel(HWND dialog) { click(dialog, IDCANCEL); }
