// One exported item of the game function list (functions.json), as far as the
// built-in foreign layouts fill it.
// Thread rule: a plain value.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varneth::mod_api_gen {

struct FunctionListEntry {
    std::string path;
    std::string cfg;        // written only when not empty
    std::string signature;  // the declaration as printed tokens
    std::string hash;       // 16 hexadecimal digits: the first 8 bytes of the signature's SHA-256
    std::string kind;       // "enum" or "struct"
    bool shape_only = false;
    std::optional<std::string> opaque_reason;
    std::optional<std::vector<std::string>> refs;
    bool operator==(FunctionListEntry const&) const = default;
};

}  // namespace varneth::mod_api_gen
