# GoogleTest for the 32-bit Windows build, compiled from Debian's sources (/usr/src/googletest,
# package googletest) with the cross compiler; nothing is downloaded. It defines the same GTest::
# targets as find_package(GTest) on the native build. Its own sources keep their own warning
# flags: the project's warnings-as-errors apply to our code only, and its headers count as system
# headers for our tests.
set(FLIMMERS_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
if(NOT EXISTS ${FLIMMERS_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${FLIMMERS_GOOGLETEST_SOURCE} (Debian package googletest)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${FLIMMERS_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(target gtest gtest_main gmock gmock_main)
  set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS "")
endforeach()
# GoogleTest's customisation header for this build comes first on the include path.
target_include_directories(gtest BEFORE PUBLIC ${CMAKE_CURRENT_LIST_DIR}/googletest-win32)
