# The same sources give the same DLL, byte for byte, wherever and whenever they are built: the
# linker writes no time into the image header or the export directory (the time would also change
# the image's checksum), and the compiler records source and build paths relative to their trees
# (in __FILE__ and any debug information). The build tree's prefix comes last so that it wins for
# the generated headers inside it. The resource compiler records no paths or times.
add_link_options(LINKER:--no-insert-timestamp)
add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
  "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=.>"
)
