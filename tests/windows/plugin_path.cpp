/*
 * Swaps the file name in the running program's path for the plug-in's, keeping the last separator.
 */
#include "tests/windows/plugin_path.h"

#include <windows.h>

std::string pluginPath() {
    char program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string path(program, length);
    path.erase(path.find_last_of("\\/") + 1);
    return path + FLIMMERS_PLUGIN_FILE;
}
