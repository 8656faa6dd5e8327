# The portable libraries build on every platform the tool is meant for: no Qt header and no
# Linux-only header may reach them. Checked at configure time from each target's own source list
# (headers included), and again by the test build.portable_includes (script mode, on the list
# written at configure time), so an include added later fails the tests without a reconfigure.
set(TREVLOMAX_PLATFORM_INCLUDE_PATTERN
    "#[ \t]*include[ \t]*<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*|linux/[^>]*|scsi/[^>]*|sys/[^>]*|unistd\\.h|fcntl\\.h|dirent\\.h|systemd/[^>]*)>")

function(trevlomax_check_platform_includes label files)
  foreach(file IN LISTS files)
    file(STRINGS "${file}" hits REGEX "${TREVLOMAX_PLATFORM_INCLUDE_PATTERN}")
    if(hits)
      message(FATAL_ERROR "${label} must stay free of Qt and Linux-only headers, but ${file} has: ${hits}")
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  file(STRINGS "${FILES_LIST}" files)
  trevlomax_check_platform_includes("the portable libraries" "${files}")
  list(LENGTH files count)
  message(STATUS "${count} files free of Qt and Linux-only headers")
  return()
endif()

# Checks the target's sources now and records them for the test.
function(trevlomax_refuse_platform_includes target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(files "")
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${dir}/${source}")
    endif()
    list(APPEND files "${source}")
  endforeach()
  trevlomax_check_platform_includes(${target} "${files}")
  set_property(GLOBAL APPEND PROPERTY TREVLOMAX_PORTABLE_FILES ${files})
endfunction()

# Writes the recorded list where the test reads it.
function(trevlomax_write_portable_file_list path)
  get_property(files GLOBAL PROPERTY TREVLOMAX_PORTABLE_FILES)
  list(JOIN files "\n" text)
  file(WRITE "${path}" "${text}\n")
endfunction()
