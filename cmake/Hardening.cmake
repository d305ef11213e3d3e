# The protections every optimised program of the project is built with, for
# every target alike (so a plain build, `cmake --install` and CPack get the
# same). Not in the sanitizer and fuzz builds, which check at run time
# themselves, nor with Visual Studio, whose defaults (/GS, ASLR, DEP) are
# kept.
#
# Linux, as Debian's dpkg-buildflags gives them on amd64:
#   -fstack-protector-strong, _FORTIFY_SOURCE=2 (optimised builds only),
#   -Wformat -Werror=format-security, -fstack-clash-protection,
#   -fcf-protection where the compiler has it, PIE, -z relro -z now.
# MinGW-w64 (Windows):
#   -fstack-protector-strong with GCC's libssp linked statically (the image
#   check, cmake/check_windows_image.cmake, looks for it), _FORTIFY_SOURCE=2
#   (MinGW-w64's headers check memcpy, strcpy, the printf family and the
#   like against the object size; the checks are libssp's), format-security;
#   ASLR, DEP and high-entropy ASLR are the linker's defaults.
#   Stack-clash protection is Windows' own: the compiler probes every frame
#   larger than a page (___chkstk_ms).
if(MSVC OR VARNHOLT_SANITIZE OR VARNHOLT_FUZZ)
  return()
endif()

include(CheckCXXCompilerFlag)

# glibc and MinGW-w64 check only when optimising; glibc warns otherwise,
# which -Werror makes an error. Any _FORTIFY_SOURCE the compiler defines
# itself is replaced.
set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
add_compile_options(
  -fstack-protector-strong
  -Wformat -Werror=format-security
  "$<${optimised}:-U_FORTIFY_SOURCE>"
  "$<${optimised}:-D_FORTIFY_SOURCE=2>")

if(WIN32)
  # At link time it adds libssp, the stack protector's run time (static with
  # -static, see the top CMakeLists.txt).
  add_link_options(-fstack-protector-strong)
  return()
endif()

add_compile_options(-fstack-clash-protection)
check_cxx_compiler_flag(-fcf-protection VARNHOLT_HAVE_CF_PROTECTION)
if(VARNHOLT_HAVE_CF_PROTECTION)
  add_compile_options(-fcf-protection)
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
add_link_options(-Wl,-z,relro -Wl,-z,now)
