# varnholt_embedded_resources(TARGET name RESOURCES NAME=path...)
# Builds a library that holds the given files as stored resources, found
# through ui::kEmbeddedResources. With no RESOURCES the table is empty.
function(varnholt_embedded_resources target)
  cmake_parse_arguments(ARG "" "" "RESOURCES" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  set(depends "")
  foreach(entry IN LISTS ARG_RESOURCES)
    string(REGEX REPLACE "^[^=]*=" "" path "${entry}")
    list(APPEND depends "${path}")
  endforeach()
  string(REPLACE ";" "\\;" resources "${ARG_RESOURCES}")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DRESOURCES=${resources}"
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_resources.cmake
    DEPENDS ${depends} ${PROJECT_SOURCE_DIR}/cmake/embed_resources.cmake
    VERBATIM)
  add_library(${target} STATIC ${output})
  target_link_libraries(${target} PRIVATE varnholt_ui_core)
endfunction()
