# Cross build for 32-bit Windows: the plug-in for the host's 32-bit build.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
