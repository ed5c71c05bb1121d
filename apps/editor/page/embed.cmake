# Writes OUTPUT, a C++ file holding the editor's page files as raw strings,
# so the program serves them without a build step of their own.
set(names index.html editor.js editor.css)
set(body "")
foreach(name ${names})
  file(READ ${ASSET_DIR}/${name} text)
  string(FIND "${text}" ")editor_asset\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} holds the raw string delimiter")
  endif()
  string(APPEND body "  if (name == \"${name}\") return R\"editor_asset(${text})editor_asset\";\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated from apps/editor/page by embed.cmake.\n#include <string_view>\n\nnamespace rstpsim {\nstd::string_view EditorAsset(std::string_view name) {\n${body}  return {};\n}\n}  // namespace rstpsim\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
