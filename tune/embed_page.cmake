# Writes OUTPUT, a C++ source defining tune::pageAssets() with the bytes of each file in FILES (a
# |-separated list), named by its file name, its Content-Type from its extension.
string(REPLACE "|" ";" FILES "${FILES}")
set(body "")
set(entries "")
set(n 0)
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  get_filename_component(ext "${file}" LAST_EXT)
  if(ext STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(ext STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  else()
    message(FATAL_ERROR "${file}: no Content-Type for this extension")
  endif()
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "constexpr char asset${n}[] = {${bytes}};\n")
  string(APPEND entries "    {\"${name}\", \"${type}\", std::string_view(asset${n}, ${size})},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.new"
  "// Generated from tune/page/ by tune/embed_page.cmake.\n"
  "#include \"tune/page_assets.h\"\n\n#include <array>\n\nnamespace tune {\nnamespace {\n\n"
  "${body}\nconstexpr std::array<PageAsset, ${n}> assets{{\n${entries}}};\n\n}  // namespace\n\n"
  "std::span<const PageAsset> pageAssets() { return assets; }\n\n}  // namespace tune\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
