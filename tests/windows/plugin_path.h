// Where the tests find the plug-in: the DLL as built, beside the test program.
#pragma once

#include <string>

// The full path of flimmers.dll in the folder of the running test program.
std::string pluginPath();
