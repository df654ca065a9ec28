# The plug-in as the host picks it up: the host loads every *.vdf from the plugins32 folder beside
# its 32-bit executable, and a .vdf is the DLL under another name. The build puts flimmers.vdf
# beside flimmers.dll; `cmake --install build/win32 --prefix <host folder>` puts it into
# <host folder>/plugins32.
set(flimmers_vdf ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/flimmers.vdf)
add_custom_command(
  OUTPUT ${flimmers_vdf}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:flimmers_module> ${flimmers_vdf}
  DEPENDS flimmers_module
  COMMENT "Copying the plug-in to flimmers.vdf"
  VERBATIM
)
add_custom_target(flimmers_vdf ALL DEPENDS ${flimmers_vdf})

install(FILES $<TARGET_FILE:flimmers_module> DESTINATION plugins32 RENAME flimmers.vdf)
