# The layers of the system, bottom up, and the one place their rules live.
#
#   vocabulary/ the names the drawing and the add-on agree on (shape-name
#               prefixes, cells, commands), one header-only list that every
#               layer above the model and the editor's page take them from.
#   files/      the one writer of every file the tool writes; POSIX calls,
#               so below everything but apart from the model.
#   host/       the host interface, the in-memory drawing host, the drawing
#               file; knows nothing of the rest.
#   model       sim/ and stp/: the simulation kernel and the bridge model,
#               standard library only. The model holds host objects through
#               host/host_ref.h alone and never calls the host.
#               The two folders are tied in two places by the model's own
#               design: a world owns its bridges (sim/world.cpp) and the
#               activity log prints port roles (sim/activity_log.cpp). Only
#               those files of sim/ include stp/; everything else of sim/ is
#               below stp/.
#   drawing/    reads a page into the model and renders the model onto it;
#               the page's settings and markers are its own plain data
#               (drawing/page_data.h), which the controller holds.
#   addon/      the controller, the add-on entry, the toolbar, the recorder.
#   picture/    pictures of a page, above the host only (CMakeLists.txt).
#   capture/    capture files of the BPDUs a calculation sends, above the
#               model only (CMakeLists.txt).
#   capture/    BPDU captures (pcapng), on top of the model.
#   report/     the run report, on top of the pictures and the add-on's page
#               view.
#   apps/       front ends, on top of the add-on entry: of addon/ they see
#               the entry with its page view, the toolbar's vocabulary and
#               the display name; every other layer is theirs to use. The
#               tests, fuzzers and benchmarks may use everything.
#
# Each layer is a static library that links only the layers below it, so a
# call that points up does not link; the layer_includes test fails on an
# include that points up.
#
# A new folder: add a rstpsim_layer() line (or list the folder in a layer's
# DIRS) and its include rule below.

# rstpsim_layer(<name> DIRS <folder>... [FILES <file>...] [EXCLUDE <file>...] [LINKS <target>...])
# Makes the static library rstpsim_<name> from the .cpp files of its folders
# (globbed, so new files need no edit here) and the extra FILES, less the
# EXCLUDE files.
function(rstpsim_layer name)
  cmake_parse_arguments(L "" "" "DIRS;FILES;EXCLUDE;LINKS" ${ARGN})
  set(sources)
  foreach(dir ${L_DIRS})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  foreach(file ${L_FILES})
    list(APPEND sources ${PROJECT_SOURCE_DIR}/${file})
  endforeach()
  foreach(file ${L_EXCLUDE})
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/${file})
  endforeach()
  add_library(rstpsim_${name} STATIC ${sources})
  target_include_directories(rstpsim_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(rstpsim_${name} PUBLIC ${L_LINKS})
  set_property(GLOBAL APPEND PROPERTY RSTPSIM_LAYERS rstpsim_${name})
endfunction()

rstpsim_layer(files DIRS files)
rstpsim_layer(host DIRS host LINKS rstpsim_files)
if(nlohmann_json_FOUND)
  target_link_libraries(rstpsim_host PUBLIC nlohmann_json::nlohmann_json)
endif()
rstpsim_layer(model DIRS sim stp stp/v2004)
rstpsim_layer(drawing DIRS drawing LINKS rstpsim_model rstpsim_host)
rstpsim_layer(addon DIRS addon LINKS rstpsim_drawing rstpsim_model rstpsim_host rstpsim_files)

# Everything, for front ends, tests and benchmarks.
add_library(rstpsim INTERFACE)
target_link_libraries(rstpsim INTERFACE rstpsim_addon)

# What the sources of each folder may include besides their own folder: a
# folder ("stp/") or one header ("host/host_ref.h"). A file with a rule of
# its own may include only what that rule lists. Folders without a rule
# (bench/, fuzz/, tests/) may include anything.
set(RSTPSIM_INCLUDE_RULES
  "vocabulary:"
  "files:"
  "host: vocabulary/ files/"
  "sim: host/host_ref.h"
  "sim/world.cpp: sim/ stp/ host/host_ref.h"
  "sim/activity_log.cpp: sim/ stp/ host/host_ref.h"
  "stp: sim/ host/host_ref.h"
  "drawing: sim/ stp/ host/ vocabulary/"
  "addon: sim/ stp/ host/ vocabulary/ drawing/ files/"
  "picture: host/ vocabulary/ files/"
  "capture: sim/ stp/ host/ files/"
  "capture: sim/ stp/ host/host_ref.h files/"
  "report: sim/ stp/ host/ vocabulary/ drawing/ addon/page_view.h addon/change_list.h picture/ capture/ files/"
  "apps: addon/library_entry.h addon/page_view.h addon/change_list.h addon/addon_toolbar.h addon/display_name.h vocabulary/ sim/ stp/ host/ drawing/ picture/ capture/ report/ files/"
)
string(REPLACE ";" "\n" rules_text "${RSTPSIM_INCLUDE_RULES}")
file(WRITE ${PROJECT_BINARY_DIR}/layer_include_rules.txt "${rules_text}\n")
