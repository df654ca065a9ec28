// A fixture of one instance of the recorder test module, its record at hand.
#pragma once

#include <gtest/gtest.h>

#include "tests/host/recorder_record.h"
#include "tests/host/test_modules.h"

class RecorderTest : public ::testing::Test {
protected:
    host::Module module{testModulePath("recorder")};
    host::Instance instance{module};

    RecorderRecord& record() { return instance.record<RecorderRecord>(); }
};
