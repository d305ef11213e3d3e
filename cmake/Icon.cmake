# The application icon: app/icon/mainicon.txt, a text pixel map, becomes a
# Windows .ico and the PNGs of the freedesktop hicolor icon theme, written by
# the host tool pixmap-icon (tools/icon).
#
# varnholt_icon_outputs() defines the target varnholt_icon (built by default)
# and these cache variables:
#   VARNHOLT_ICON_MAP          the source map
#   VARNHOLT_ICON_ICO          the .ico, for a resource script's
#                              MAINICON ICON "${VARNHOLT_ICON_ICO}"
#   VARNHOLT_ICON_HICOLOR_DIR  folder holding <N>x<N>/apps/varnholt.png, for
#                              install(DIRECTORY ... DESTINATION share/icons)
#   VARNHOLT_ICON_PNGS         those PNG files
# On a native build it also defines the library varnholt_pixmap_icon (the
# map reader and encoders) for tests.

set(VARNHOLT_ICON_PNG_SIZES 16 22 24 32 48 64 128 256)

function(varnholt_icon_outputs)
  set(tool_dir ${CMAKE_SOURCE_DIR}/tools/icon)
  set(tool_sources ${tool_dir}/pixmap_icon.cpp ${tool_dir}/png_writer.cpp ${tool_dir}/pixmap_icon_main.cpp)
  set(map ${CMAKE_SOURCE_DIR}/app/icon/mainicon.txt)
  set(out ${CMAKE_BINARY_DIR}/icon)

  if(CMAKE_CROSSCOMPILING)
    # The tool runs during the build, so it is compiled by the build
    # machine's own compiler, not the cross compiler.
    find_program(VARNHOLT_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH
      DOC "C++17 compiler for tools that run during the build")
    if(NOT VARNHOLT_HOST_CXX)
      message(FATAL_ERROR "No host C++ compiler for pixmap-icon: set VARNHOLT_HOST_CXX")
    endif()
    set(tool ${CMAKE_BINARY_DIR}/host/pixmap-icon)
    set(host_warnings -Wall -Wextra -Wpedantic)
    if(VARNHOLT_WARNINGS_AS_ERRORS)
      list(APPEND host_warnings -Werror)
    endif()
    add_custom_command(OUTPUT ${tool}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
      COMMAND ${VARNHOLT_HOST_CXX} -std=c++17 -O2 ${host_warnings}
              -I${tool_dir}/include -o ${tool} ${tool_sources}
      DEPENDS ${tool_sources} ${tool_dir}/include/icon/pixmap_icon.h ${tool_dir}/include/icon/png_writer.h
      COMMENT "Building host tool pixmap-icon"
      VERBATIM)
    set(tool_depends ${tool})
  else()
    add_library(varnholt_pixmap_icon STATIC ${tool_dir}/pixmap_icon.cpp ${tool_dir}/png_writer.cpp)
    target_include_directories(varnholt_pixmap_icon PUBLIC ${tool_dir}/include)
    add_executable(pixmap-icon ${tool_dir}/pixmap_icon_main.cpp)
    target_link_libraries(pixmap-icon PRIVATE varnholt_pixmap_icon)
    set(tool $<TARGET_FILE:pixmap-icon>)
    set(tool_depends pixmap-icon)
  endif()

  set(ico ${out}/mainicon.ico)
  set(pngs)
  set(png_dirs)
  set(png_args)
  foreach(size IN LISTS VARNHOLT_ICON_PNG_SIZES)
    set(dir ${out}/hicolor/${size}x${size}/apps)
    list(APPEND png_dirs ${dir})
    list(APPEND pngs ${dir}/varnholt.png)
    list(APPEND png_args --png ${size} ${dir}/varnholt.png)
  endforeach()

  add_custom_command(OUTPUT ${ico} ${pngs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out} ${png_dirs}
    COMMAND ${tool} ${map} --ico ${ico} ${png_args}
    DEPENDS ${tool_depends} ${map}
    COMMENT "Drawing the application icon from app/icon/mainicon.txt"
    VERBATIM)
  add_custom_target(varnholt_icon ALL DEPENDS ${ico} ${pngs})

  set(VARNHOLT_ICON_MAP ${map} CACHE INTERNAL "Application icon pixel map")
  set(VARNHOLT_ICON_ICO ${ico} CACHE INTERNAL "Application icon, Windows .ico")
  set(VARNHOLT_ICON_HICOLOR_DIR ${out}/hicolor CACHE INTERNAL "Application icon, hicolor PNG tree")
  set(VARNHOLT_ICON_PNGS ${pngs} CACHE INTERNAL "Application icon, hicolor PNGs")
endfunction()
