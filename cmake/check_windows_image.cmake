# Checks a Windows program as the loader will see it, from `objdump -p`:
#   - ASLR and DEP are on: DYNAMIC_BASE and NX_COMPAT, and HIGH_ENTROPY_VA
#     in a 64-bit (PE32+) image;
#   - it imports only DLLs that Windows always takes from System32 (its
#     known DLLs), so that no DLL beside the program is loaded in their place;
#   - it carries the stack protector: GCC's libssp linked in, and, where the
#     image has its symbol table (as linked, before a strip), functions that
#     call its failure path __stack_chk_fail. A stripped image has no names
#     left; there the failure path's message must be present.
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

# The stack protector's failure path, and who calls it (32-bit symbols
# have a leading underscore).
file(STRINGS ${IMAGE} smashing LIMIT_COUNT 1 REGEX "stack smashing detected")
if(NOT smashing)
  string(APPEND problems "\n  no stack protector: libssp's failure path (\"stack smashing detected\") is not in the image")
endif()
execute_process(COMMAND ${OBJDUMP} -t ${IMAGE} RESULT_VARIABLE code OUTPUT_VARIABLE symbols ERROR_QUIET)
if(code EQUAL 0 AND symbols MATCHES "[ \t]_?__stack_chk_fail\n")
  set(listing ${IMAGE}.disassembly)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${IMAGE} OUTPUT_FILE ${listing} RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d ${IMAGE} failed")
  endif()
  file(STRINGS ${listing} calls REGEX "call +[0-9a-f]+ <_?__stack_chk_fail>")
  file(REMOVE ${listing})
  list(LENGTH calls protected)
  if(protected EQUAL 0)
    string(APPEND problems "\n  no function calls __stack_chk_fail: compiled without -fstack-protector-strong")
  endif()
endif()

if(problems)
  message(FATAL_ERROR "${IMAGE}:${problems}")
endif()
if(protected)
  message(STATUS "${IMAGE}: ASLR, DEP, known DLLs only, stack protector (${protected} protected call sites of __stack_chk_fail)")
else()
  message(STATUS "${IMAGE}: ASLR, DEP, known DLLs only, stack protector (stripped image: its failure path is present)")
endif()
