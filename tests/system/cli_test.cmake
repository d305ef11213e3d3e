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

# The evidence: a block per adapter of the report, in its order, each an
# AdapterName= line, indented evidence lines and an empty line.
set(report "${out}")
run(0 --explain)
string(REGEX MATCHALL "AdapterName=[^\n]*\n" report_names "${report}")
string(REGEX MATCHALL "AdapterName=[^\n]*\n" evidence_names "${out}")
if(NOT report_names STREQUAL evidence_names OR NOT out MATCHES "^(AdapterName=[^\n]*\n(  [^\n]+\n)*\n)+$")
  message(FATAL_ERROR "--explain printed, for the report's adapters ${report_names}:\n${out}")
endif()
if(PROGRAM MATCHES "\\.exe$" AND NOT out MATCHES "\n  GetAdaptersInfo: 0 \\([^\n]+\\): the adapter record")
  message(FATAL_ERROR "--explain does not name the IP Helper queries:\n${out}")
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
foreach(args "--version;--help" "--help;--version" "--json;--help" "--json;--json" "--json;extra" "--explain;--json"
    "--json;--explain")
  list(GET args 1 extra)
  run(2 ${args})
  if(NOT err MATCHES "extra argument '${extra}'" OR NOT err MATCHES "\nUsage: varnholt-report" OR NOT out STREQUAL "")
    message(FATAL_ERROR "varnholt-report ${args} printed: ${out} / ${err}")
  endif()
endforeach()

# A usage error shows its argument escaped as a report value is: a terminal
# escape sequence, a line break, a C1 control or a byte that is not UTF-8
# is never written as it is, alone or after an option.
function(expect_shown argument shown)
  foreach(args "${argument}" "--json;${argument}")
    run(2 ${args})
    string(REGEX REPLACE "\nUsage: .*" "" complaint "${err}")
    if(args MATCHES "^--json;")
      set(expected "varnholt-report: extra argument '${shown}' after '--json', which stands alone")
    else()
      set(expected "varnholt-report: unknown argument '${shown}'")
    endif()
    if(NOT complaint STREQUAL expected OR NOT err MATCHES "\nUsage: varnholt-report")
      message(FATAL_ERROR "a usage error showed its argument as:\n${err}\nexpected: ${expected}")
    endif()
  endforeach()
endfunction()
string(ASCII 27 esc)
string(ASCII 7 bel)
expect_shown("${esc}[2J${esc}[31m" "\\x1B[2J\\x1B[31m")
expect_shown("a\nb" "a\\x0Ab")
expect_shown("${esc}]0;title${bel}" "\\x1B]0;title\\x07")
expect_shown("a\\x" "a\\\\x")
if(NOT PROGRAM MATCHES "\\.exe$")
  # Where arguments are UTF-8: U+009B (CSI), and a stray byte 0x9B.
  string(ASCII 194 c2)
  string(ASCII 155 x9b)
  expect_shown("${c2}${x9b}1m" "\\u009B1m")
  expect_shown("${x9b}1m" "\\x9B1m")
endif()

# Output that cannot be written (a full device) is a failure with the
# system's reason, for the help and the version as for the report.
if(EXISTS /dev/full)
  foreach(args "--help" "--version" "" "--json" "--explain")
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
  foreach(args "" "--json" "--explain")
    run(1 ${args})
    if(NOT err MATCHES "^varnholt-report: The adapter queries cannot load the system's IP Helper library: [^\n]+\n$"
       OR NOT out STREQUAL "")
      message(FATAL_ERROR "without iphlpapi.dll the report (${args}) printed: ${out} / ${err}")
    endif()
  endforeach()
  unset(ENV{WINEDLLOVERRIDES})
endif()
