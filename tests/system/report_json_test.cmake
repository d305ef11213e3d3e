# varnholt-report --json against the same program's text report, on this
# machine's adapters (under Wine: the adapters that Wine sees): written back
# as text lines by json_as_text.jq, the JSON must give the text report line
# for line, jq and Python's json module must accept it, and it must follow
# the document's schema.
# Run with -DPROGRAM=path [-DEMULATOR=wrapper] -DAS_TEXT=json_as_text.jq -DWORK_DIR=folder
#   -DPYTHON3=path -DVALIDATOR=validate_report_json.py -DSCHEMA=varnholt-report.schema.json.
function(run_report output_var)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGN}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "varnholt-report ${ARGN}: exit code ${code}\n${err}")
  endif()
  set(${output_var} "${out}" PARENT_SCOPE)
endfunction()

# PYTHON3 is the one the build found (tests/CMakeLists.txt).
find_program(JQ jq)
if(NOT JQ)
  message(FATAL_ERROR "jq is needed (scripts/install-deps.sh test)")
endif()

run_report(text)
run_report(json --json)
set(json_file ${WORK_DIR}/varnholt-report.json)
file(WRITE ${json_file} "${json}")

execute_process(COMMAND ${JQ} -r -f ${AS_TEXT} ${json_file}
  RESULT_VARIABLE code OUTPUT_VARIABLE as_text ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "jq cannot read the JSON report (${err}):\n${json}")
endif()
if(NOT as_text STREQUAL text)
  message(FATAL_ERROR "the JSON report says other than the text report.\nText report:\n${text}\nJSON as text:\n${as_text}\nJSON:\n${json}")
endif()

execute_process(COMMAND ${PYTHON3} -m json.tool ${json_file}
  RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "python3 -m json.tool rejects the JSON report: ${err}")
endif()
execute_process(COMMAND ${PYTHON3} ${VALIDATOR} ${SCHEMA} ${json_file}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the JSON report does not follow its schema:\n${out}${err}\nJSON:\n${json}")
endif()
if(text STREQUAL "")
  message(FATAL_ERROR "no adapter to compare: the report is empty")
endif()
