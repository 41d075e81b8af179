# nlohmann's `_json` literal is an inline function whose body calls the parser, so
# every file that includes <nlohmann/json.hpp> instantiates the whole parser for
# `char const*` at its end, used or not: ~0.7 s of each compile under the sanitizers,
# paid by every object that loads the precompiled header. A copy of the header made
# here declares the literal instead, and base defines it once (json_literal.cpp);
# the copy's folder comes before the system's, so every include finds it. Should a
# later release of the library word the literal differently, the system header is
# used as it is and base defines nothing.
set(VARNETH_JSON_LITERAL_DECLARED OFF)
find_file(VARNETH_JSON_HEADER nlohmann/json.hpp NO_CACHE)
if(VARNETH_JSON_HEADER)
  file(READ "${VARNETH_JSON_HEADER}" varneth_json_text)
  set(varneth_json_inline [=[inline nlohmann::json operator "" _json(const char* s, std::size_t n)
{
    return nlohmann::json::parse(s, s + n);
}]=])
  string(FIND "${varneth_json_text}" "${varneth_json_inline}" varneth_json_at)
  if(NOT varneth_json_at EQUAL -1)
    string(REPLACE "${varneth_json_inline}"
      [=[nlohmann::json operator "" _json(const char* s, std::size_t n);]=]
      varneth_json_text "${varneth_json_text}")
    set(varneth_json_shim "${CMAKE_BINARY_DIR}/json_literal_shim")
    # Written through configure_file, which leaves the copy (and its time) alone when
    # nothing changed, so a reconfigure rebuilds nothing.
    file(WRITE "${varneth_json_shim}/json.hpp.new" "${varneth_json_text}")
    configure_file("${varneth_json_shim}/json.hpp.new" "${varneth_json_shim}/nlohmann/json.hpp" COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VARNETH_JSON_HEADER}")
    include_directories(BEFORE SYSTEM "${varneth_json_shim}")
    set(VARNETH_JSON_LITERAL_DECLARED ON)
  else()
    message(STATUS "nlohmann/json.hpp words its _json literal unexpectedly: used as it is")
  endif()
endif()
