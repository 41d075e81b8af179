# cmake -DNM=nm -DLIBRARY=libvarneth-window.so -DOUTPUT=window_needs.rsp
#   -DEXPORTS=window_exports.list -P window_needs.cmake
#
# Writes the linker options (a response file, one --undefined= a line, which GNU ld,
# lld and mold all read) that keep, in the executable, every launcher symbol the
# window's shared object leaves undefined (src/startup/CMakeLists.txt): the object's
# code below the window is the executable's, bound at load.
#
# EXPORTS gets a dynamic list of every name in the object's dynamic symbol table,
# defined or not: the executable exports those it defines and nothing else. The object
# binds only through those names, so it binds exactly as if the executable exported
# everything, while the process's start looks up and maps a table of a few hundred
# symbols instead of thousands.
# The names in the object's dynamic symbol table (nm's options, then the list's
# variable), one list element each.
function(dynamic_symbols out)
  execute_process(COMMAND "${NM}" -D ${ARGN} --format=just-symbols "${LIBRARY}"
    OUTPUT_VARIABLE listed RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not list the symbols of ${LIBRARY}")
  endif()
  string(REPLACE "\n" ";" listed "${listed}")
  set(${out} "${listed}" PARENT_SCOPE)
endfunction()

dynamic_symbols(named)
set(list "{\n")
foreach(symbol IN LISTS named)
  # The executable's definitions carry no version, and match a versioned reference.
  string(REGEX REPLACE "@.*$" "" symbol "${symbol}")
  if(symbol STREQUAL "")
    continue()
  endif()
  # Most names are the object's own or other libraries', which the executable lacks. A
  # plain name the executable lacks draws a linker warning; the same name as a pattern
  # (its last letter in brackets, which matches that letter only) draws none.
  string(REGEX REPLACE "(.)$" "[\\1]" pattern "${symbol}")
  string(APPEND list "  ${pattern};\n")
endforeach()
string(APPEND list "};\n")
file(WRITE "${EXPORTS}" "${list}")

dynamic_symbols(symbols --undefined-only)
set(script "")
foreach(symbol IN LISTS symbols)
  # The launcher's own symbols, all in namespace varneth; the rest come from shared
  # libraries, the executable's and the object's.
  if(symbol MATCHES "7varneth")
    string(APPEND script "--undefined=${symbol}\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
