# The manual pages varnholt(1) and varnholt-report(1): scdoc sources in
# packaging/man, turned into groff and compressed at build time, installed
# into share/man/man1.
option(VARNHOLT_MANUALS "Build and install the manual pages (needs scdoc)" ON)
if(NOT VARNHOLT_MANUALS)
  return()
endif()

find_program(VARNHOLT_SCDOC scdoc)
find_program(VARNHOLT_GZIP gzip)
if(NOT VARNHOLT_SCDOC OR NOT VARNHOLT_GZIP)
  message(FATAL_ERROR "The manual pages need scdoc and gzip (bash scripts/install-deps.sh package installs them); "
                      "configure with -DVARNHOLT_MANUALS=OFF to build without them")
endif()

set(pages)
foreach(page varnholt.1 varnholt-report.1)
  set(source ${PROJECT_SOURCE_DIR}/packaging/man/${page}.scd)
  set(groff ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
  # The page's date is SOURCE_DATE_EPOCH's (scdoc takes the clock's
  # otherwise); gzip -n: no name or time stamp, so the same page gives the
  # same bytes.
  add_custom_command(OUTPUT ${groff}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VARNHOLT_SOURCE_DATE_EPOCH}
            sh -c "\"$1\" < \"$2\" > \"$3\"" sh ${VARNHOLT_SCDOC} ${source} ${groff}
    COMMAND ${VARNHOLT_GZIP} -9nf ${groff}
    DEPENDS ${source} ${VARNHOLT_SOURCE_DATE_EPOCH_FILE}
    COMMENT "Writing the manual page ${page}"
    VERBATIM)
  list(APPEND pages ${groff}.gz)
endforeach()
add_custom_target(varnholt_manuals ALL DEPENDS ${pages})
install(FILES ${pages} DESTINATION share/man/man1)
