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

if(EMULATOR AND PROGRAM MATCHES "\\.exe$")
  # Under Wine, with the system's IP Helper library disabled for one run:
  # the report names what it could not load.
  set(ENV{WINEDLLOVERRIDES} "iphlpapi=")
  run(1)
  unset(ENV{WINEDLLOVERRIDES})
  if(NOT err MATCHES "^varnholt-report: The adapter queries cannot load the system's IP Helper library: [^\n]+\n$"
     OR NOT out STREQUAL "")
    message(FATAL_ERROR "without iphlpapi.dll the report printed: ${out} / ${err}")
  endif()
endif()
