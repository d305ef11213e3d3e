# Checks a Windows program as the loader will see it, from `objdump -p`:
#   - ASLR and DEP are on: DYNAMIC_BASE and NX_COMPAT, and HIGH_ENTROPY_VA
#     in a 64-bit (PE32+) image;
#   - it imports only DLLs that Windows always takes from System32 (its
#     known DLLs), so that no DLL beside the program is loaded in their place.
# Run with -DOBJDUMP=path -DIMAGE=path.
cmake_minimum_required(VERSION 3.21)
execute_process(COMMAND ${OBJDUMP} -p ${IMAGE} RESULT_VARIABLE code OUTPUT_VARIABLE headers ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${IMAGE} failed: ${err}")
endif()

# The known DLLs of Windows 7 and later, and ntdll, which every process has.
set(known_dlls
  advapi32 comdlg32 gdi32 imagehlp imm32 kernel32 msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4
  setupapi shell32 shlwapi user32 wldap32 ws2_32 ntdll)

set(problems "")
if(NOT headers MATCHES "\nDllCharacteristics[ \t]+([0-9a-fA-F]+)")
  message(FATAL_ERROR "${IMAGE}: no DllCharacteristics in objdump's output")
endif()
math(EXPR flags "0x${CMAKE_MATCH_1}")
set(required DYNAMIC_BASE=0x40 NX_COMPAT=0x100)
if(headers MATCHES "\nMagic[ \t]+020b")
  list(APPEND required HIGH_ENTROPY_VA=0x20)
endif()
foreach(entry IN LISTS required)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 bit)
  math(EXPR set "${flags} & ${bit}")
  if(set EQUAL 0)
    string(APPEND problems "\n  ${name} is off")
  endif()
endforeach()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(import IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" file "${import}")
  string(REGEX REPLACE "\\.[dD][lL][lL]$" "" dll "${file}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST known_dlls)
    string(APPEND problems "\n  imports ${file}, not a known DLL: a file of that name beside the program is loaded")
  endif()
endforeach()
if(imports STREQUAL "")
  string(APPEND problems "\n  no imports found in objdump's output")
endif()

if(problems)
  message(FATAL_ERROR "${IMAGE}:${problems}")
endif()
