# Cross build for Windows with Debian's MinGW-w64 (win32 thread model: no winpthread DLL), for the
# processor that the including toolchain file sets: i686 (the 32-bit host) or x86_64 (the 64-bit
# host). Test programs run under Wine of the same width, in a prefix of their own inside the
# build tree.
set(CMAKE_SYSTEM_NAME Windows)
set(flimmers_mingw_target ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)

set(CMAKE_C_COMPILER ${flimmers_mingw_target}-gcc-win32)
set(CMAKE_CXX_COMPILER ${flimmers_mingw_target}-g++-win32)
set(CMAKE_RC_COMPILER ${flimmers_mingw_target}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${flimmers_mingw_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(flimmers_wine_arch win64)
else()
  set(flimmers_wine_arch win32)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${flimmers_wine_arch} ${CMAKE_BINARY_DIR}/wine/prefix)
