# The plug-in as the host picks it up: the host loads every *.vdf from the plugins32 folder beside
# its 32-bit executable, or from plugins64 beside its 64-bit one, and a .vdf is the DLL under
# another name. The build puts flimmers.vdf beside flimmers.dll; `cmake --install build/<preset>
# --prefix <host folder>` puts it into <host folder>/plugins32 (win32) or plugins64 (win64).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(flimmers_plugin_folder plugins64)
else()
  set(flimmers_plugin_folder plugins32)
endif()

set(flimmers_vdf ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/flimmers.vdf)
add_custom_command(
  OUTPUT ${flimmers_vdf}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:flimmers_module> ${flimmers_vdf}
  DEPENDS flimmers_module
  COMMENT "Copying the plug-in to flimmers.vdf"
  VERBATIM
)
add_custom_target(flimmers_vdf ALL DEPENDS ${flimmers_vdf})

install(FILES $<TARGET_FILE:flimmers_module> DESTINATION ${flimmers_plugin_folder} RENAME flimmers.vdf)
