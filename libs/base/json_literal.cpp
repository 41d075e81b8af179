// The one definition of nlohmann's `_json` literal: the build's copy of the library's
// header only declares it, so that files which never use it do not compile its parser.
#include <nlohmann/json.hpp>

nlohmann::json nlohmann::literals::json_literals::operator""_json(char const* s, std::size_t n) {
    return nlohmann::json::parse(s, s + n);
}
