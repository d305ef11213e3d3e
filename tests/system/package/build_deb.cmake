# Makes the Debian package of a build tree into an empty folder.
# Run with: cmake -DDEB_DIR=dir -DBUILD_DIR=dir -DCPACK=path -P build_deb.cmake
file(REMOVE_RECURSE "${DEB_DIR}")
execute_process(COMMAND "${CPACK}" -G DEB -B "${DEB_DIR}" --config "${BUILD_DIR}/CPackConfig.cmake"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed: ${result}")
endif()
file(GLOB packages "${DEB_DIR}/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages, expected one: ${packages}")
endif()
message(STATUS "made ${packages}")
