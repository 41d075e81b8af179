# cmake -DNM=nm -DLIBRARY=libvarneth-window.so -DOUTPUT=window_needs.rsp -P window_needs.cmake
#
# Writes the linker options (a response file, one --undefined= a line, which GNU ld,
# lld and mold all read) that keep, in the executable, every launcher symbol the
# window's shared object leaves undefined (src/startup/CMakeLists.txt): the object's
# code below the window is the executable's, bound at load.
execute_process(COMMAND "${NM}" -D --undefined-only --format=just-symbols "${LIBRARY}"
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not list the symbols of ${LIBRARY}")
endif()
string(REPLACE "\n" ";" symbols "${symbols}")
set(script "")
foreach(symbol IN LISTS symbols)
  # The launcher's own symbols, all in namespace varneth; the rest come from shared
  # libraries, the executable's and the object's.
  if(symbol MATCHES "7varneth")
    string(APPEND script "--undefined=${symbol}\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
