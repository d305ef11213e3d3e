# CPack post-build script for the Windows archives: writes each .zip again
# with its members sorted by name. CPack adds them in the order the file
# system lists the staging folder, which differs between file systems, so
# the same files could give different archives. The member times come from
# SOURCE_DATE_EPOCH, which the CPack project configuration sets
# (cmake/Packaging.cmake); the permissions are the unpacked files'.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.zip$")
    continue()
  endif()
  set(unpacked ${package}.members)
  file(REMOVE_RECURSE ${unpacked})
  file(MAKE_DIRECTORY ${unpacked})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package}
    WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "Could not unpack ${package} to sort its members")
  endif()
  file(GLOB_RECURSE members RELATIVE ${unpacked} ${unpacked}/*)
  list(SORT members)
  list(JOIN members "\n" member_list)
  file(WRITE ${unpacked}.list "${member_list}\n")
  file(REMOVE ${package})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${package} --format=zip --files-from=${unpacked}.list
    WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE code)
  file(REMOVE_RECURSE ${unpacked} ${unpacked}.list)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "Could not write ${package} with its members sorted")
  endif()
endforeach()
