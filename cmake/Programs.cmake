# Helpers that build the window programs and their test variants from the
# app layer: an entry file (which chooses the backend and the adapter
# source), the main form's library and the stored resources.

# varnholt_win32_resources(TARGET [WITHOUT_FORM])
# Adds app/win32's resource script to a target: the stored form description
# (unless WITHOUT_FORM), the generated icon and the manifest.
function(varnholt_win32_resources target)
  cmake_parse_arguments(ARG "WITHOUT_FORM" "" "" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/app/win32)
  target_sources(${target} PRIVATE ${dir}/Varnholt.rc)
  # The script names its files relative to its include path.
  target_include_directories(${target} PRIVATE ${dir})
  set(resource_files ${PROJECT_SOURCE_DIR}/app/Unit1.form ${dir}/Varnholt.exe.manifest)
  if(ARG_WITHOUT_FORM)
    target_compile_definitions(${target} PRIVATE VARNHOLT_WITHOUT_FORM)
  endif()
  if(DEFINED VARNHOLT_ICON_ICO)
    get_filename_component(icon_dir ${VARNHOLT_ICON_ICO} DIRECTORY)
    target_include_directories(${target} PRIVATE ${icon_dir})
    target_compile_definitions(${target} PRIVATE VARNHOLT_HAVE_ICON)
    list(APPEND resource_files ${VARNHOLT_ICON_ICO})
    add_dependencies(${target} varnholt_icon)
  endif()
  set_property(SOURCE ${dir}/Varnholt.rc TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${resource_files})
endfunction()

# varnholt_win32_program(TARGET ENTRY file [WITHOUT_FORM] [LIBS lib...])
# A GUI program named TARGET.exe from an entry file, the main form and
# app/win32's resources (WITHOUT_FORM: no stored form description).
function(varnholt_win32_program target)
  cmake_parse_arguments(ARG "WITHOUT_FORM" "ENTRY" "LIBS" ${ARGN})
  add_executable(${target} WIN32 ${ARG_ENTRY})
  target_link_libraries(${target} PRIVATE varnholt_app varnholt_ui_win32 ${ARG_LIBS})
  if(ARG_WITHOUT_FORM)
    varnholt_win32_resources(${target} WITHOUT_FORM)
  else()
    varnholt_win32_resources(${target})
  endif()
endfunction()

# varnholt_gtk_resources(TARGET [NAME=path...])
# A resource table with the given resources and, once the icon is drawn
# (cmake/Icon.cmake), the window icon as MAINICON.
function(varnholt_gtk_resources target)
  set(resources ${ARGN})
  if(DEFINED VARNHOLT_ICON_HICOLOR_DIR AND TARGET varnholt_icon)
    list(APPEND resources MAINICON=${VARNHOLT_ICON_HICOLOR_DIR}/48x48/apps/varnholt.png)
  endif()
  varnholt_embedded_resources(${target} RESOURCES ${resources})
  if(TARGET varnholt_icon)
    add_dependencies(${target} varnholt_icon)
  endif()
endfunction()

# varnholt_gtk_program(TARGET ENTRY file RESOURCES table [LIBS lib...])
# The Linux program from an entry file, the main form and a resource table.
function(varnholt_gtk_program target)
  cmake_parse_arguments(ARG "" "ENTRY;RESOURCES" "LIBS" ${ARGN})
  add_executable(${target} ${ARG_ENTRY})
  # The resource table comes after the backend, which reads it.
  target_link_libraries(${target} PRIVATE varnholt_app varnholt_ui_gtk ${ARG_LIBS} ${ARG_RESOURCES})
endfunction()

# varnholt_check_windows_image(TARGET)
# After each link of a Windows program, where GNU binutils are at hand,
# checks what the loader will see (cmake/check_windows_image.cmake): ASLR
# and DEP on, only known DLLs imported. A failed check fails the build, also
# in the 32-bit builds, whose tests cannot run here.
function(varnholt_check_windows_image target)
  if(NOT WIN32 OR NOT CMAKE_OBJDUMP)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DIMAGE=$<TARGET_FILE:${target}>
            -P ${PROJECT_SOURCE_DIR}/cmake/check_windows_image.cmake
    VERBATIM)
endfunction()
