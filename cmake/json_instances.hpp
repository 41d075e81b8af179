// The JSON library's classes as the launcher uses them (the plain and the ordered
// value, their containers, printer and parsers), declared extern: the test build's
// precompiled headers hold this file (cmake/varneth.cmake), so no file of a library or
// a test compiles their code again, and base compiles it once (json_instances.cpp).
// Under the sanitizers at -O0 that code was about a fifth of all the compiler emitted.
// Parts of the library used in other ways (other parser inputs, function templates)
// are still compiled where they are used.
#pragma once

// The whole library, not json_fwd.hpp: a class can be declared extern only after its
// template's definition, and this file goes only into the precompiled headers, which
// hold the library already.
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

// X is `extern` here and empty in json_instances.cpp. The library's non-const iterators
// and the ordered object's vector of pairs cannot be instantiated whole (members that
// do not compile for those types), so they stay out.
#define VARNETH_JSON_INSTANCES(X)                                                                         \
    X template class nlohmann::basic_json<>;                                                              \
    X template class nlohmann::basic_json<nlohmann::ordered_map>;                                         \
    X template struct nlohmann::ordered_map<std::string, nlohmann::ordered_json>;                         \
    X template class std::vector<nlohmann::json>;                                                         \
    X template class std::vector<nlohmann::ordered_json>;                                                 \
    X template class std::map<std::string, nlohmann::json, std::less<>>;                                  \
    X template class nlohmann::detail::serializer<nlohmann::json>;                                        \
    X template class nlohmann::detail::serializer<nlohmann::ordered_json>;                                \
    X template class nlohmann::detail::iter_impl<nlohmann::json const>;                                   \
    X template class nlohmann::detail::iter_impl<nlohmann::ordered_json const>;                           \
    X template class nlohmann::detail::lexer<nlohmann::json, nlohmann::detail::iterator_input_adapter<char const*>>; \
    X template class nlohmann::detail::lexer<nlohmann::json,                                              \
                                             nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>; \
    X template class nlohmann::detail::lexer<nlohmann::ordered_json,                                      \
                                             nlohmann::detail::iterator_input_adapter<char const*>>;      \
    X template class nlohmann::detail::lexer<nlohmann::ordered_json,                                      \
                                             nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>; \
    X template class nlohmann::detail::parser<nlohmann::json, nlohmann::detail::iterator_input_adapter<char const*>>; \
    X template class nlohmann::detail::parser<nlohmann::json,                                             \
                                              nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>; \
    X template class nlohmann::detail::parser<nlohmann::ordered_json,                                     \
                                              nlohmann::detail::iterator_input_adapter<char const*>>;     \
    X template class nlohmann::detail::parser<nlohmann::ordered_json,                                     \
                                              nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>; \
    X template class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;                               \
    X template class nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;                       \
    X template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;                      \
    X template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::ordered_json>;

// The binary formats' writers (CBOR, MessagePack, UBJSON, BJData, BSON) are members
// of the value class, so instantiating it whole would compile them: a third of the
// instances' compile time for code the launcher never calls. They are declared here as
// specializations nobody defines, which keeps them out; a file that writes one of those
// formats fails to link in the test build, and would move its use of them here.
#define VARNETH_JSON_BINARY_WRITER(json, format, ...)                                                 \
    template <>                                                                                        \
    std::vector<std::uint8_t> json::to_##format(json const&__VA_OPT__(, ) __VA_ARGS__);                \
    template <>                                                                                        \
    void json::to_##format(json const&, nlohmann::detail::output_adapter<std::uint8_t>__VA_OPT__(, ) __VA_ARGS__); \
    template <>                                                                                        \
    void json::to_##format(json const&, nlohmann::detail::output_adapter<char>__VA_OPT__(, ) __VA_ARGS__);
#define VARNETH_JSON_BINARY_WRITERS(json)                                                             \
    VARNETH_JSON_BINARY_WRITER(json, cbor)                                                            \
    VARNETH_JSON_BINARY_WRITER(json, msgpack)                                                         \
    VARNETH_JSON_BINARY_WRITER(json, ubjson, bool, bool)                                              \
    VARNETH_JSON_BINARY_WRITER(json, bjdata, bool, bool)                                              \
    VARNETH_JSON_BINARY_WRITER(json, bson)
VARNETH_JSON_BINARY_WRITERS(nlohmann::json)
VARNETH_JSON_BINARY_WRITERS(nlohmann::ordered_json)

VARNETH_JSON_INSTANCES(extern)
