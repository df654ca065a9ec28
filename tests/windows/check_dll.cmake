# Checks the built plug-in file as a host and a user's system see it: a Windows image of the
# host's width (FORMAT: pei-i386 for the 32-bit host, pei-x86-64 for the 64-bit one) that exports
# exactly the two module entry points, undecorated; that imports from Windows' own DLLs only
# (nothing of the MinGW runtime, which a user's system does not have); and whose code uses no MMX
# registers (the host does not clear the MMX state after a plug-in).
#   cmake -DOBJDUMP=<objdump> -DDLL=<flimmers.dll> -DFORMAT=<objdump's file format> -P check_dll.cmake
cmake_minimum_required(VERSION 3.25)

set(expected_exports VirtualdubFilterModuleDeinit VirtualdubFilterModuleInit2)
set(system_dlls KERNEL32.dll USER32.dll msvcrt.dll)

function(run_objdump flag output)
  execute_process(COMMAND ${OBJDUMP} ${flag} ${DLL} OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} ${flag} ${DLL} failed: ${error}")
  endif()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

set(faults)
run_objdump(-p headers)

string(REGEX MATCH "file format [^\n]+" format_line "${headers}")
if(NOT format_line STREQUAL "file format ${FORMAT}")
  list(APPEND faults "${format_line}, expected file format ${FORMAT}")
endif()

# Export names: the lines after "[Ordinal/Name Pointer] Table", each "[   n] Name".
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(\t\\[ *[0-9]+\\] [^\n]*\n)*" export_table "${headers}")
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" export_lines "${export_table}")
set(exports)
foreach(line IN LISTS export_lines)
  string(REGEX REPLACE "^\t\\[ *[0-9]+\\] " "" name "${line}")
  list(APPEND exports "${name}")
endforeach()
list(SORT exports)
if(NOT exports STREQUAL expected_exports)
  list(APPEND faults "exports are [${exports}], expected [${expected_exports}]")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${headers}")
set(imports)
foreach(line IN LISTS import_lines)
  string(SUBSTRING "${line}" 10 -1 name)
  list(APPEND imports "${name}")
  if(NOT name IN_LIST system_dlls)
    list(APPEND faults "imports ${name}, which is not one of [${system_dlls}]")
  endif()
endforeach()
if(NOT "USER32.dll" IN_LIST imports)
  list(APPEND faults "does not import USER32.dll: no dialog linked in")
endif()

run_objdump(-d code)
string(REGEX MATCHALL "[^\n]*%mm[0-7][^\n]*" mmx "${code}")
list(LENGTH mmx mmx_count)
if(mmx_count GREATER 0)
  list(GET mmx 0 first)
  list(APPEND faults "${mmx_count} instructions use MMX registers, first: ${first}")
endif()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${DLL}:\n  ${text}")
endif()
message(STATUS "${DLL}: ${FORMAT}, exports [${exports}], imports [${imports}], no MMX")
