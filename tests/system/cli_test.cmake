# The command-line report as a script sees it: exit codes, standard output
# and standard error. Run with -DPROGRAM=path [-DEMULATOR=wrapper].
function(run expected_code)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGN}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL expected_code)
    message(FATAL_ERROR "varnholt-report ${ARGN}: exit code ${code}, expected ${expected_code}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

run(0)
if(NOT out MATCHES "^AdapterName=[^\n]*\nDescription=[^\n]*\nAddress=[0-9A-F][0-9A-F](:[0-9A-F][0-9A-F])(:[0-9A-F][0-9A-F])(:[0-9A-F][0-9A-F])(:[0-9A-F][0-9A-F])(:[0-9A-F][0-9A-F])\nIndex=-?[0-9]+\n")
  message(FATAL_ERROR "the report does not begin with an adapter block:\n${out}")
endif()
if(NOT out MATCHES "\nSecondaryWinsServer=[^\n]*\n\n$" OR out MATCHES "\r")
  message(FATAL_ERROR "the report does not end with a block's empty line, or has carriage returns:\n${out}")
endif()

run(0 --version)
if(NOT out MATCHES "^varnholt-report [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "--version printed: ${out}")
endif()
run(0 --help)
if(NOT out MATCHES "^Usage: varnholt-report")
  message(FATAL_ERROR "--help printed: ${out}")
endif()
run(2 --verbose)
if(NOT err MATCHES "unknown argument '--verbose'" OR NOT out STREQUAL "")
  message(FATAL_ERROR "a usage error printed: ${out} / ${err}")
endif()

# An option with anything after it is a usage error that names what is extra.
foreach(args "--version;--help" "--help;--version" "--json;--help" "--json;--json" "--json;extra")
  list(GET args 1 extra)
  run(2 ${args})
  if(NOT err MATCHES "extra argument '${extra}'" OR NOT err MATCHES "\nUsage: varnholt-report" OR NOT out STREQUAL "")
    message(FATAL_ERROR "varnholt-report ${args} printed: ${out} / ${err}")
  endif()
endforeach()

# Output that cannot be written (a full device) is a failure with the
# system's reason, for the help and the version as for the report.
if(EXISTS /dev/full)
  foreach(args "--help" "--version" "" "--json")
    execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${args} OUTPUT_FILE /dev/full
      RESULT_VARIABLE code ERROR_VARIABLE err)
    if(NOT code EQUAL 1 OR NOT err MATCHES "^varnholt-report: cannot write [^\n]+: [^\n]+\n$")
      message(FATAL_ERROR "varnholt-report ${args} > /dev/full: exit code ${code}, expected 1 and the reason\n${err}")
    endif()
  endforeach()
endif()

if(EMULATOR AND PROGRAM MATCHES "\\.exe$")
  # Under Wine, with the system's IP Helper library disabled: the report,
  # text or JSON, names what it could not load and prints nothing.
  set(ENV{WINEDLLOVERRIDES} "iphlpapi=")
  foreach(args "" "--json")
    run(1 ${args})
    if(NOT err MATCHES "^varnholt-report: The adapter queries cannot load the system's IP Helper library: [^\n]+\n$"
       OR NOT out STREQUAL "")
      message(FATAL_ERROR "without iphlpapi.dll the report (${args}) printed: ${out} / ${err}")
    endif()
  endforeach()
  unset(ENV{WINEDLLOVERRIDES})
endif()
