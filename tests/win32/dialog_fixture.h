// A test that opens the settings dialog of the real plug-in: the DLL loaded by our host library,
// one instance with its defaults, and a raw preview object watching the instance's record.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "dialog/resource.h"
#include "engine/instance_data.h"
#include "host/host.h"
#include "tests/win32/dialog_actions.h"
#include "tests/win32/dialog_session.h"
#include "tests/win32/plugin_path.h"
#include "tests/win32/raw_preview.h"

class DialogTest : public ::testing::Test {
protected:
    DialogTest() : module_(pluginPath()), instance_(module_) { preview_.watch(&record()); }

    InstanceData& record() { return *static_cast<InstanceData*>(instance_.record()); }

    // Runs configProc with the steps; the dialog must have been closed by them.
    int open(const std::vector<DialogStep>& steps, bool withPreview = true) {
        FilterActivation fa{};
        fa.filter = const_cast<FilterDefinition*>(&module_.definition());
        fa.filter_data = instance_.record();
        fa.ifp = withPreview ? preview_.object() : nullptr;
        const DialogOutcome outcome = runDialog(fa, steps);
        EXPECT_FALSE(outcome.leftOpen) << "the steps left the dialog open after step " << outcome.stepsRun;
        EXPECT_EQ(outcome.stepsRun, static_cast<int>(steps.size())) << "the dialog closed before its last step";
        return outcome.result;
    }

    // The preview calls since the opening, without the opening's InitButton.
    std::vector<PreviewCall> callsAfterOpening() const {
        std::vector<PreviewCall> calls = preview_.calls();
        if (!calls.empty() && calls.front().slot == InitButtonSlot) calls.erase(calls.begin());
        return calls;
    }

    host::Module module_;
    host::Instance instance_;
    RawPreview preview_;
};
