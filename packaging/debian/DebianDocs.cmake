# What Debian's policy asks of every package in share/doc/<package>: the
# copyright file, with the licence text from LICENSE, and the changelog,
# compressed.
find_program(VARNHOLT_GZIP gzip REQUIRED)
set(doc_dir share/doc/varnholt)
set(debian_dir ${CMAKE_CURRENT_BINARY_DIR}/debian)

# LICENSE without its title and copyright lines, each line indented by one
# space and empty lines written as " .", as a copyright file holds it.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
list(FIND license_lines "${VARNHOLT_COPYRIGHT}" copyright_line)
if(copyright_line LESS 0)
  message(FATAL_ERROR "LICENSE has no line \"${VARNHOLT_COPYRIGHT}\" (cmake/ProjectInfo.cmake)")
endif()
math(EXPR first "${copyright_line} + 2")
list(SUBLIST license_lines ${first} -1 license_lines)
set(VARNHOLT_LICENSE_TEXT "")
foreach(line IN LISTS license_lines)
  if(line STREQUAL "")
    set(line ".")
  endif()
  string(APPEND VARNHOLT_LICENSE_TEXT " ${line}\n")
endforeach()
string(STRIP "${VARNHOLT_LICENSE_TEXT}" VARNHOLT_LICENSE_TEXT)
string(PREPEND VARNHOLT_LICENSE_TEXT " ")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright.in ${debian_dir}/copyright @ONLY)

# The changelog's date in RFC 2822 form, from the release date (12:00 UTC,
# whatever the build machine's time zone).
execute_process(COMMAND date -u -R -d "${VARNHOLT_RELEASE_DATE} 12:00 UTC"
  OUTPUT_VARIABLE VARNHOLT_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE date_result)
if(NOT date_result EQUAL 0)
  message(FATAL_ERROR "date cannot read the release date ${VARNHOLT_RELEASE_DATE}")
endif()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog.in ${debian_dir}/changelog @ONLY)
# A package whose version has no Debian revision is native: its changelog
# is changelog.gz.
add_custom_command(OUTPUT ${debian_dir}/changelog.gz
  COMMAND ${VARNHOLT_GZIP} -9nkf ${debian_dir}/changelog
  DEPENDS ${debian_dir}/changelog
  VERBATIM)
add_custom_target(varnholt_debian_docs ALL DEPENDS ${debian_dir}/changelog.gz)
install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz DESTINATION ${doc_dir})
