# The bash completion of varnholt-report, installed where bash-completion
# loads it by the command's name: the completionsdir that bash-completion's
# pkg-config file names, taken below the install prefix (the package's is
# /usr), else Debian's share/bash-completion/completions.
set(VARNHOLT_BASH_COMPLETIONS_DIR share/bash-completion/completions)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_get_variable(completions_dir bash-completion completionsdir)
  pkg_get_variable(completions_prefix bash-completion prefix)
  string(LENGTH "${completions_prefix}/" prefix_length)
  if(completions_prefix AND completions_dir)
    string(SUBSTRING "${completions_dir}" 0 ${prefix_length} head)
    string(SUBSTRING "${completions_dir}" ${prefix_length} -1 below_prefix)
    if(head STREQUAL "${completions_prefix}/" AND below_prefix)
      set(VARNHOLT_BASH_COMPLETIONS_DIR ${below_prefix})
    endif()
  endif()
endif()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/linux/bash-completion/varnholt-report
  DESTINATION ${VARNHOLT_BASH_COMPLETIONS_DIR})
