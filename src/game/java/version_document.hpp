// The version document of a Minecraft: Java Edition version as one launch reads it: a
// loader profile folded over the chain of versions it inherits from into one
// self-contained document, and the Java runtime the document asks for.
// Guarantees: every base id is path-checked before a file is read; nothing is written.
// Thread rule: pure functions over files; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "base/result.hpp"

namespace varneth::java {

namespace fs = std::filesystem;

// What a game version asks of Java: Mojang's runtime component and its major version.
struct JavaRequirement {
    std::string component;
    std::uint32_t major = 0;
    bool operator==(JavaRequirement const&) const = default;
};

// The document with its whole "inheritsFrom" chain folded in, read from
// <game>/versions/<id>/<id>.json level by level: "{id}: inheritsFrom loops",
// "Unsafe path {quoted} in the version file", "{path}: {error}".
Result<nlohmann::ordered_json> resolve_version_document(nlohmann::ordered_json const& document, fs::path const& game);

// "{group}:{artifact}" or "{group}:{artifact}:{classifier}" of a library's maven name;
// ":" without a text name.
std::string library_key(nlohmann::ordered_json const& library);

// javaVersion's component and major, else ("jre-legacy", 8).
JavaRequirement java_requirement(nlohmann::ordered_json const& document);

}  // namespace varneth::java
