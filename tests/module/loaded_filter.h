// A fixture holding the shipped module, loaded through our host library, and one instance of its
// filter, with the instance record seen through the filter's own layout.
#pragma once

#include <gtest/gtest.h>

#include "engine/instance_data.h"
#include "host/host.h"

class LoadedFilter : public ::testing::Test {
protected:
    host::Module module{FLIMMERS_MODULE_PATH};
    host::Instance instance{module};

    InstanceData& data() { return instance.record<InstanceData>(); }

    // An activation for calling the definition's callbacks directly with buffers of our own.
    FilterActivation activation() {
        FilterActivation fa{};
        fa.filter = const_cast<FilterDefinition*>(&module.definition());
        fa.filter_data = &instance.record<InstanceData>();
        return fa;
    }

    static constexpr FilterFunctions noFunctions{};
};
