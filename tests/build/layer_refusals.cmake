# The layer check refuses what it is there to refuse: a throwaway tree with one include of each
# forbidden kind, and allowed includes that must pass unnamed.
#   cmake -DWORK_DIR=<scratch dir> -DCHECK=<cmake/LayerIncludes.cmake> -P layer_refusals.cmake
set(tree "${WORK_DIR}/layer_tree")
file(REMOVE_RECURSE "${tree}")
set(cases
  "src/discovery/probe.cpp|#include \"update/session.h\""
  "src/update/update.h|#include \"discovery/discovery.h\""
  "src/simulator/layout.cpp|#include \"update/families/family_protocol.h\""
  "src/simulator/faults.h|  #  include \"app/run_record.h\""
  "src/command/trace.cpp|#include \"app/safe_files.h\""
  "src/os/posix/files.cpp|#include \"app/window_texts.h\""
  "tools/pack/main.cpp|#include \"app/safe_files.h\""
  "tools/pack/info.cpp|#include \"report/run_record.h\""
  "tools/pack/text.cpp|#include \"front/window_texts.h\""
  "src/report/run_end.cpp|#include \"app/command_line.h\""
  "src/report/journal.h|#include \"front/window_texts.h\""
  "src/front/console/console_window.h|#include \"app/app_main.h\""
  "src/front/qt/form1.cpp|#include \"report/run_record.h\""
  "src/run/session.h|#include \"front/front_end.h\""
  "src/core/window.h|#include \"report/run_record.h\"")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 path)
  list(GET parts 1 line)
  file(APPEND "${tree}/${path}" "${line}\n")
endforeach()
file(WRITE "${tree}/src/update/allowed.cpp" "#include \"run/session.h\"\n#include <update/x.h>\n")
file(WRITE "${tree}/src/report/allowed.cpp" "#include \"discovery/list_drives.h\"\n#include \"report/run_record.h\"\n")
file(WRITE "${tree}/src/app/allowed.cpp" "#include \"front/front_end.h\"\n#include \"report/run_end.h\"\n")

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${tree} -P ${CHECK}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "the layer check passed a tree with forbidden includes:\n${out}")
endif()
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 path)
  string(FIND "${out}" "${path}:" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the layer check did not name ${path}:\n${out}")
  endif()
endforeach()
string(FIND "${out}" "allowed.cpp" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the layer check named an allowed include:\n${out}")
endif()
message(STATUS "the layer check refused every forbidden include")
