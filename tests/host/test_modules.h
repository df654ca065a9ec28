// Paths of the modules the host tests load, and a helper that turns a host::Error into its text.
#pragma once

#include <string>

#include "host/host.h"

// The test modules built beside the tests: "recorder" and its misbehaving variants.
inline std::string testModulePath(const std::string& variant) {
    return std::string(TEST_MODULE_DIR) + "/test_module_" + variant + TEST_MODULE_SUFFIX;
}

inline const std::string shippedModulePath = FLIMMERS_MODULE_PATH;

// The message of the host::Error that `action` throws, or "no error".
template <typename Action>
std::string errorFrom(Action&& action) {
    try {
        action();
    } catch (const host::Error& error) {
        return error.what();
    }
    return "no error";
}
