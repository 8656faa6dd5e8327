# The layers may only include downwards. Each rule names a folder and the folders its files may
# not include from ("update/…" as written in an #include "…"). Checked at configure time and
# again by the test build.layer_includes (script mode), which globs the folders afresh, so a new
# file or include fails the tests without a reconfigure.
#
# A rule: "<folder, relative to the source root>:<forbidden prefix>,<forbidden prefix>…"
set(TREVLOMAX_LAYER_RULES
  # The reporting module and the front-ends sit under the application (start-up, the command
  # line): neither includes it, and the reporting does not include the front-ends.
  "src/report:app,front"
  "src/front:app,report"
  # Siblings above the run layer: neither reaches into the other.
  "src/discovery:update,app,front,report,simulator"
  "src/update:discovery,app,front,report,simulator"
  # The emulator checks the tool; it must not learn its answers from it.
  "src/simulator:update,discovery,run,app,front,report"
  "src/run:discovery,update,simulator,app,front,report"
  "src/models:run,discovery,update,simulator,app,front,report,command,package"
  "src/os:app,front,report,command,update,discovery,simulator,run,package,lh4,models"
  "src/lh4:package,command,update,discovery,simulator,run,app,front,report,os,models"
  "src/package:command,update,discovery,simulator,run,app,front,report"
  "src/command:package,update,discovery,simulator,run,app,front,report"
  "src/core:lh4,package,command,models,os,run,discovery,update,simulator,app,front,report"
  # The package tool is a program of its own: it shares libraries, not the tool's shell.
  "tools:app,front,report")

function(trevlomax_check_layer_includes root)
  set(failures "")
  foreach(rule IN LISTS TREVLOMAX_LAYER_RULES)
    string(REPLACE ":" ";" parts "${rule}")
    list(GET parts 0 folder)
    list(GET parts 1 forbidden)
    if(NOT IS_DIRECTORY "${root}/${folder}")
      continue()
    endif()
    string(REPLACE "," "|" alternatives "${forbidden}")
    file(GLOB_RECURSE files "${root}/${folder}/*.h" "${root}/${folder}/*.cpp" "${root}/${folder}/*.hpp"
      "${root}/${folder}/*.inc")
    foreach(file IN LISTS files)
      file(STRINGS "${file}" hits REGEX "#[ \t]*include[ \t]*\"(${alternatives})/")
      foreach(hit IN LISTS hits)
        file(RELATIVE_PATH shown "${root}" "${file}")
        string(STRIP "${hit}" hit)
        list(APPEND failures "  ${shown}: ${hit}")
      endforeach()
    endforeach()
  endforeach()
  if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "Includes that run up or across the layers (see cmake/LayerIncludes.cmake):\n${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  trevlomax_check_layer_includes("${SOURCE_ROOT}")
  message(STATUS "every layer includes only downwards")
endif()
