# Installs the build into a scratch prefix and checks the desktop
# integration: the menu entry's program and icon are where it names them,
# and the entry passes desktop-file-validate where that is installed.
# Run with: cmake -DBUILD_DIR=dir -DPREFIX=dir -DICON_SIZES="16;22;..." [-DVALIDATE=path] -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(entry "${PREFIX}/share/applications/varnholt.desktop")
file(STRINGS "${entry}" exec REGEX "^Exec=")
file(STRINGS "${entry}" icon REGEX "^Icon=")
string(REGEX REPLACE "^Exec=([^ ]*).*" "\\1" program "${exec}")
string(REGEX REPLACE "^Icon=" "" icon "${icon}")
set(expected "${entry}" "${PREFIX}/bin/${program}")
foreach(size IN LISTS ICON_SIZES)
  list(APPEND expected "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${icon}.png")
endforeach()
foreach(path IN LISTS expected)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

if(VALIDATE)
  execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate rejects ${entry}")
  endif()
else()
  message(STATUS "desktop-file-validate is not installed: the entry is not validated")
endif()
message(STATUS "installed: ${expected}")
