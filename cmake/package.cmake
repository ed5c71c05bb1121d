# Installing the tool the way a Debian tool is installed: the program in
# bin/, its man pages, bash completion, and the README, documents and example
# drawings under share/doc/rstpsim; CPack turns the same install into a .deb.
include(GNUInstallDirs)
find_program(PANDOC_PROGRAM pandoc REQUIRED)
find_program(GZIP_PROGRAM gzip REQUIRED)

# The version the tool prints: the project's, and `git describe` when built
# from a git checkout. Regenerated on every build, rewritten only on change.
set(version_source ${PROJECT_BINARY_DIR}/generated/version_info.cpp)
add_custom_target(rstpsim_version
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${version_source}
          -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/version_info.cmake
  BYPRODUCTS ${version_source}
  COMMENT "Reading the version")
target_sources(rstpsim_app_cli PRIVATE ${version_source})
add_dependencies(rstpsim_app_cli rstpsim_version)

# Man pages: written once in Markdown, turned into roff by pandoc and kept
# gzipped, as Debian keeps them.
file(GLOB man_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.md)
set(man_pages)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man ${PROJECT_BINARY_DIR}/packaging)
foreach(source ${man_sources})
  get_filename_component(page ${source} NAME_WLE)  # rstpsim-run.1
  string(REGEX REPLACE ".*\\." "" section ${page})
  set(roff ${PROJECT_BINARY_DIR}/man/${page})
  add_custom_command(OUTPUT ${roff}.gz
    COMMAND ${PANDOC_PROGRAM} --standalone --from markdown-smart --to man
            --metadata "footer=rstpsim ${PROJECT_VERSION}" --metadata "header=rstpsim manual"
            --metadata hyphenate=false
            --output ${roff} ${source}
    COMMAND ${GZIP_PROGRAM} -9 --no-name --force --keep ${roff}
    DEPENDS ${source} ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Man page ${page}")
  list(APPEND man_pages ${roff}.gz)
  install(FILES ${roff}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(rstpsim_man ALL DEPENDS ${man_pages})

# Bash completion, written by the tool from its own command tables.
set(completion ${PROJECT_BINARY_DIR}/completion/rstpsim)
add_custom_command(OUTPUT ${completion}
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:rstpsim_cli> -DOUTPUT=${completion}
          -P ${PROJECT_SOURCE_DIR}/cmake/bash_completion.cmake
  DEPENDS rstpsim_cli ${PROJECT_SOURCE_DIR}/cmake/bash_completion.cmake
  COMMENT "Bash completion of rstpsim")
add_custom_target(rstpsim_completion ALL DEPENDS ${completion})

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/rstpsim)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS rstpsim_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# The README's links stay good: docs/ and examples/ sit beside it as in the source tree.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${doc_dir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${doc_dir}/docs PATTERN man EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${doc_dir}/examples)
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog}
  COMMAND ${GZIP_PROGRAM} -9 --no-name --force ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(rstpsim_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${changelog}.gz DESTINATION ${doc_dir})

# The .deb: `cpack -G DEB` in the build folder. Its dependencies are the
# shared libraries the program links, as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rstpsim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simulator of the Rapid Spanning Tree Protocol on drawn networks")
# Lines of at most 80 characters, as dpkg shows them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "rstpsim runs the state machines of the Rapid Spanning Tree Protocol of IEEE\n"
    "Draft P802.1w/D8 on a network of bridges, LAN segments and hubs kept in a\n"
    "drawing file, in simulated time, and records every change of a port's role\n"
    "and state. It makes drawings of common networks, checks and runs them, says\n"
    "why a port has its role, draws pictures and an HTML report of a run, writes\n"
    "the BPDUs as a pcapng capture, and serves an editor for the drawing in the\n"
    "browser.")
set(RSTPSIM_PACKAGE_MAINTAINER "rstpsim developers <rstpsim@example.org>" CACHE STRING
    "The Maintainer field of the .deb")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${RSTPSIM_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# `rstpsim edit` asks xdg-open for a browser; without one it prints the address.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
