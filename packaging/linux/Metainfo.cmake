# The AppStream metadata that software centres list the program by,
# installed as share/metainfo/<id>.metainfo.xml. Its screenshot is the
# picture that the target varnholt_screenshot takes (screenshot.sh), to be
# published under VARNHOLT_WEB_URL/screenshots.
set(VARNHOLT_SCREENSHOT_NAME varnholt-window.png)
set(metainfo ${CMAKE_CURRENT_BINARY_DIR}/${VARNHOLT_APP_ID}.metainfo.xml)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/linux/metainfo.xml.in ${metainfo} @ONLY)
install(FILES ${metainfo} DESTINATION share/metainfo)
set(VARNHOLT_METAINFO ${metainfo} CACHE INTERNAL "AppStream metadata file")

set(screenshot ${CMAKE_CURRENT_BINARY_DIR}/screenshots/${VARNHOLT_SCREENSHOT_NAME})
add_custom_target(varnholt_screenshot
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/linux/screenshot.sh $<TARGET_FILE:varnholt> ${screenshot}
  DEPENDS varnholt
  COMMENT "Taking the AppStream screenshot (run under xvfb-run, as root): ${screenshot}"
  VERBATIM)
