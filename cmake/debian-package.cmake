# The Debian package of the command line, made by CPack's DEB generator (scripts/package deb):
#   /usr/libexec/flimmers/flimmers     the command, with the module it loads from its own directory
#   /usr/libexec/flimmers/flimmers.so  the filter module
#   /usr/bin/flimmers                  a symlink to the command, which finds its module through
#                                      /proc/self/exe, the symlink resolved
#   /usr/share/man/man1/flimmers.1.gz  the man page written from the option declarations (cli/help)
#   /usr/share/bash-completion/completions/flimmers  the bash completion, from the same
#   /usr/share/doc/flimmers/           README.md, copyright, changelog.gz
# The command and its module are not under /usr/lib: CPack would take the module for a shared
# library there and call ldconfig from maintainer scripts, which a module loaded by its path alone
# does not need (and lintian warns of).
# `cmake --install` installs the same files. The changelog is made from CHANGELOG.md and dated by
# it; the man page's date and the times in the package's archives come from SOURCE_DATE_EPOCH
# when it is set.
find_program(FLIMMERS_GZIP gzip REQUIRED)

# The maintainer, named in the package's control file and in its changelog.
set(FLIMMERS_MAINTAINER "flimmers maintainers <maintainers@flimmers.example>")
set(flimmers_deb_dir ${PROJECT_BINARY_DIR}/deb)
file(MAKE_DIRECTORY ${flimmers_deb_dir})

# A gzip file beside each input, with no name or time in its header, as Debian wants.
function(flimmers_gzip output input)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${FLIMMERS_GZIP} -9 -n -k -f ${input}
    DEPENDS ${input} ${ARGN}
    VERBATIM
  )
endfunction()

add_custom_command(
  OUTPUT ${flimmers_deb_dir}/flimmers.1.gz
  COMMAND ${FLIMMERS_GZIP} -9 -n -c ${FLIMMERS_MAN_PAGE} > ${flimmers_deb_dir}/flimmers.1.gz
  DEPENDS ${FLIMMERS_MAN_PAGE} flimmers_docs_files
)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${flimmers_deb_dir}/changelog
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/release/deb/debian-changelog
          ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION} ${FLIMMERS_MAINTAINER}
          ${flimmers_deb_dir}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/release/deb/debian-changelog
  COMMENT "Writing the Debian changelog from CHANGELOG.md"
  VERBATIM
)
flimmers_gzip(${flimmers_deb_dir}/changelog.gz ${flimmers_deb_dir}/changelog)

add_custom_target(flimmers_deb_files ALL DEPENDS ${flimmers_deb_dir}/flimmers.1.gz ${flimmers_deb_dir}/changelog.gz)

file(CREATE_LINK ../libexec/flimmers/flimmers ${flimmers_deb_dir}/flimmers SYMBOLIC)

install(TARGETS flimmers_cli RUNTIME DESTINATION libexec/flimmers)
install(TARGETS flimmers_module LIBRARY DESTINATION libexec/flimmers)
install(FILES ${flimmers_deb_dir}/flimmers DESTINATION bin)
install(FILES ${flimmers_deb_dir}/flimmers.1.gz DESTINATION share/man/man1)
install(FILES ${FLIMMERS_BASH_COMPLETION} DESTINATION share/bash-completion/completions RENAME flimmers)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/release/deb/copyright
              ${flimmers_deb_dir}/changelog.gz
        DESTINATION share/doc/flimmers)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flimmers)
set(CPACK_PACKAGE_VENDOR "flimmers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video filter that removes one-frame brightness specks")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"flimmers removes flimmers: one-frame artefacts where a pixel's brightness
jumps away from a steady temporal neighbourhood for a single frame and
returns, such as dust, dropouts and sparkles on film and tape transfers.
The flimmers command filters video files and raw frame streams with FFmpeg's
libraries; flimmers demo makes a clip with known specks, filters it and
measures the result.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FLIMMERS_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
