# Packages made by CPack in a build tree:
#   Linux:   cpack -G DEB  ->  varnholt_<version>_<arch>.deb
#   Windows: cpack -G ZIP  ->  Varnholt-<version>-win32.zip / -win64.zip
# with what `cmake --install` puts in place (packaging/ adds the manual
# pages, AppStream metadata and Debian documents, or the Windows README).
add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${PROJECT_BINARY_DIR}/packaging)

set(CPACK_PACKAGE_NAME varnholt)
set(CPACK_PACKAGE_VENDOR "${VARNHOLT_COPYRIGHT_HOLDER}")
set(CPACK_PACKAGE_CONTACT "${VARNHOLT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VARNHOLT_SUMMARY}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
# Reproducible packages: every member carries the time stamp of the build
# (cmake/Reproducible.cmake), which CPack takes from SOURCE_DATE_EPOCH in
# its environment, and the zip's DOS times (local times) are written in UTC.
set(cpack_project_config ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
file(CONFIGURE OUTPUT ${cpack_project_config}
  CONTENT "set(ENV{SOURCE_DATE_EPOCH} @VARNHOLT_SOURCE_DATE_EPOCH@)\nset(ENV{TZ} UTC)\n" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${cpack_project_config})

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME Varnholt-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME Varnholt-${PROJECT_VERSION}-win32)
  endif()
  # Unpacks into a folder of that name.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/sort_zip_members.cmake)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VARNHOLT_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The long description, under the summary.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Varnholt shows how every network adapter of the computer is set up for
IPv4: name and hardware, hardware address, addresses and mask, default
gateways, DHCP server and DNS servers. Its window fills a text box with
one block of Label=value lines per adapter at each press of Start;
varnholt-report prints the same lines for scripts.")
  # Dependencies as dpkg-shlibdeps finds them in the programs.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

  # A stripped install (cpack, cmake --install --strip) also drops the
  # compilers' version notes in the .comment section, as Debian's strip
  # step does.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program $<TARGET_FILE_NAME:varnholt> $<TARGET_FILE_NAME:varnholt-report>)
        set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/\${program}\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${path}\" RESULT_VARIABLE code)
        if(NOT code EQUAL 0)
          message(FATAL_ERROR \"objcopy could not remove .comment from \${path}\")
        endif()
      endforeach()
    endif()")
endif()

include(CPack)
