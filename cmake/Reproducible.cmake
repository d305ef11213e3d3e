# Reproducible builds: one commit gives the same programs and packages, byte
# for byte, whatever the folder it is built in, the clock, the time zone or
# the umask of the build.
#
# VARNHOLT_SOURCE_DATE_EPOCH is the one time stamp that the build and the
# packages record (the Windows programs' link time, the members of the .deb
# and .zip archives): SOURCE_DATE_EPOCH from the environment when it is set,
# else the time of the last commit when the source is a git checkout, else
# the release date (cmake/ProjectInfo.cmake) at 12:00 UTC, the time of the
# Debian changelog entry. Computed at each configure.

# varnholt_days_from_civil(VAR YYYY-MM-DD): days since 1970-01-01.
function(varnholt_days_from_civil var date)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "Not a date of the form YYYY-MM-DD: '${date}'")
  endif()
  set(y ${CMAKE_MATCH_1})
  set(m ${CMAKE_MATCH_2})
  set(d ${CMAKE_MATCH_3})
  # Leading zeros would read as octal.
  string(REGEX REPLACE "^0" "" m "${m}")
  string(REGEX REPLACE "^0" "" d "${d}")
  # Years counted from March, so that the leap day ends a year.
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR m "${m} + 9")
  else()
    math(EXPR m "${m} - 3")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR year_of_era "${y} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${m} + 2) / 5 + ${d} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${var} ${days} PARENT_SCOPE)
endfunction()

function(varnholt_source_date_epoch var)
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
      message(FATAL_ERROR "SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}', not seconds since 1970")
    endif()
    set(${var} $ENV{SOURCE_DATE_EPOCH} "the environment's SOURCE_DATE_EPOCH" PARENT_SCOPE)
    return()
  endif()
  find_package(Git QUIET)
  if(GIT_EXECUTABLE)
    # Only the project's own checkout: not a git repository the sources
    # were unpacked into.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE code ERROR_QUIET)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" source)
    if(code EQUAL 0)
      file(REAL_PATH "${top}" top)
    endif()
    if(code EQUAL 0 AND top STREQUAL source)
      execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE code ERROR_QUIET)
      if(code EQUAL 0 AND time MATCHES "^[0-9]+$")
        # Configured again after each commit, so the time stays the last
        # commit's.
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path logs/HEAD
          WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
          OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        get_filename_component(head_log "${head_log}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
        if(EXISTS "${head_log}")
          set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head_log}")
        endif()
        set(${var} ${time} "the time of the last commit" PARENT_SCOPE)
        return()
      endif()
    endif()
  endif()
  varnholt_days_from_civil(days ${VARNHOLT_RELEASE_DATE})
  math(EXPR time "${days} * 86400 + 12 * 3600")
  set(${var} ${time} "the release date ${VARNHOLT_RELEASE_DATE}, 12:00 UTC" PARENT_SCOPE)
endfunction()

varnholt_source_date_epoch(epoch)
list(GET epoch 0 VARNHOLT_SOURCE_DATE_EPOCH)
list(GET epoch 1 epoch_source)
message(STATUS "Time stamps: SOURCE_DATE_EPOCH=${VARNHOLT_SOURCE_DATE_EPOCH} (${epoch_source})")
# Rewritten only when the time changes: build steps that write it depend
# on this file.
set(VARNHOLT_SOURCE_DATE_EPOCH_FILE ${PROJECT_BINARY_DIR}/source_date_epoch.txt)
file(CONFIGURE OUTPUT ${VARNHOLT_SOURCE_DATE_EPOCH_FILE} CONTENT "${VARNHOLT_SOURCE_DATE_EPOCH}\n")

if(MSVC OR VARNHOLT_SANITIZE OR VARNHOLT_FUZZ)
  return()
endif()

# No build path in any output: source and build folder as relative paths
# in __FILE__ and debug information (the build folder last, as it may lie
# inside the source folder and the last matching map wins).
# __DATE__ and __TIME__ would give the build's clock: -Wdate-time (an
# error with -Werror) keeps them out.
add_compile_options(
  "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/="
  "-ffile-prefix-map=${PROJECT_BINARY_DIR}/="
  -Wdate-time)

if(MINGW)
  # GNU ld writes the link time into the PE header, or SOURCE_DATE_EPOCH
  # when that is set: every link sees it.
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VARNHOLT_SOURCE_DATE_EPOCH})
endif()
