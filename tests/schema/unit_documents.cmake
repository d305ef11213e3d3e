# The JSON documents that the unit tests check, validated against the
# report's schema: each test program is run with VARNHOLT_JSON_DOCUMENTS
# naming a fresh folder (tests/unit/json_documents.h), then every document
# it kept there is checked by validate_report_json.py.
# Run with -DPYTHON3=path -DVALIDATOR=script -DSCHEMA=file -DWORK_DIR=folder
#   -DPROGRAMS=program[;program...] -DFILTER=gtest-filter [-DEMULATOR=wrapper] [-DMIN_DOCUMENTS=n]
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(folder "${WORK_DIR}")
if(PROGRAMS MATCHES "\\.exe(;|$)")
  # A Windows program under Wine sees this machine's root as drive Z:.
  set(folder "Z:${WORK_DIR}")
endif()
set(ENV{VARNHOLT_JSON_DOCUMENTS} "${folder}")
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${EMULATOR} ${program} --gtest_filter=${FILTER}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_filter=${FILTER}: exit code ${code}\n${out}\n${err}")
  endif()
endforeach()

file(GLOB documents "${WORK_DIR}/*.json")
list(LENGTH documents count)
if(MIN_DOCUMENTS AND count LESS MIN_DOCUMENTS)
  message(FATAL_ERROR "the unit tests kept ${count} JSON documents, fewer than ${MIN_DOCUMENTS}")
endif()
execute_process(COMMAND ${PYTHON3} ${VALIDATOR} ${SCHEMA} ${WORK_DIR}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "documents of the unit tests break the schema:\n${out}${err}")
endif()
message(STATUS "${out}")
