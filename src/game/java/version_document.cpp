/*
 * Folds a version document over the documents it inherits from, and reads the Java runtime a
 * document asks for. The recursion goes to the root of the chain first and lays each child over
 * its finished parent on the way back, so the nearest document wins. One list of visited ids is
 * shared by all levels and stops loops. Libraries are matched by library_key, which leaves out the
 * version, so a child can replace a parent's library with another version of it.
 */
#include "game/java/version_document.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "game/java/version_paths.hpp"
#include "services/downloads/version_pin.hpp"

namespace varneth::java {

namespace {

using nlohmann::ordered_json;

// Version documents are a few hundred KiB; the cap keeps a damaged file from costing
// the launch its memory.
constexpr std::uint64_t k_document_limit = 64ull << 20;

// A missing member, one that is not text and an empty text all come back as an empty string; a
// caller that must tell them apart has to look at the member itself.
std::string text_member(ordered_json const& object, char const* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return {};
    }
    return found->get<std::string>();
}

// Returns a reference, either into `object` or to one shared empty array, so callers can loop
// without a check but must keep `object` alive meanwhile.
ordered_json const& array_member(ordered_json const& object, char const* key) {
    static ordered_json const empty = ordered_json::array();
    if (!object.is_object()) {
        return empty;
    }
    auto found = object.find(key);
    return found != object.end() && found->is_array() ? *found : empty;
}

Result<ordered_json> read_base_document(fs::path const& game, std::string const& id) {
    auto path = TRY(version_document_path(game, id));
    auto bytes = TRY(base::read_whole_file(path, k_document_limit));
    auto value = parse_document(bytes);
    if (!value) {
        return fail("{}: {}", path.string(), value.error());
    }
    if (!value->is_object()) {
        return fail("{}: the version file is not a JSON object", path.string());
    }
    // A missing "arguments" is fine, but one of another type is refused here with the file's path,
    // before any folding starts.
    if (auto arguments = value->find("arguments"); arguments != value->end() && !arguments->is_object()) {
        return fail("{}: \"arguments\" is not an object", path.string());
    }
    return value;
}

// Returns a document without a text "inheritsFrom" as it is, which also ends the recursion at the
// root of the chain.
Result<ordered_json> resolve(ordered_json const& child, fs::path const& game, std::vector<std::string>& visited) {
    if (!child.is_object()) {
        return child;
    }
    auto parent_member = child.find("inheritsFrom");
    if (parent_member == child.end() || !parent_member->is_string()) {
        return child;
    }
    std::string parent = parent_member->get<std::string>();
    std::string id = text_member(child, "id");
    // The own id goes in before the comparison, so a document that names itself is caught too.
    // With a inheriting b and b inheriting a, the second level holds [a, b], finds its parent a in
    // it and fails with b's id.
    visited.push_back(id);
    for (auto const& seen : visited) {
        if (seen == parent) {
            return fail("{}: inheritsFrom loops", id);
        }
    }
    TRY(downloads::safe_version_path(parent));
    auto base_document = TRY(read_base_document(game, parent));
    // The parent is folded completely before anything of the child is applied, so the code below
    // merges just two documents however long the chain is.
    auto merged = TRY(resolve(base_document, game, visited));

    std::string jar = text_member(child, "jar");
    // A text "jar" of the child wins, even an empty one. Otherwise the folded parent's jar is
    // taken, then its id, then the name it was inherited by. A profile over "middle" over
    // "vanilla" so ends at "vanilla": middle takes it from vanilla's id, and the profile from
    // middle's jar.
    if (jar.empty() && !(child.contains("jar") && child["jar"].is_string())) {
        if (merged.contains("jar") && merged["jar"].is_string()) {
            jar = merged["jar"].get<std::string>();
        } else if (merged.contains("id") && merged["id"].is_string()) {
            jar = merged["id"].get<std::string>();
        } else {
            jar = parent;
        }
    }

    // Only the parent's libraries are filtered by these keys; child entries that share a key all
    // stay. A child's "g:a:2.0" drops the parent's "g:a:1.0" but keeps "g:a:1.0:natives-linux",
    // whose key has a classifier. Libraries without a text name share the key ":".
    std::set<std::string> child_keys;
    ordered_json libraries = ordered_json::array();
    for (auto const& library : array_member(child, "libraries")) {
        child_keys.insert(library_key(library));
        libraries.push_back(library);
    }
    for (auto const& library : array_member(merged, "libraries")) {
        if (!child_keys.contains(library_key(library))) {
            libraries.push_back(library);
        }
    }

    // A named object and not a temporary, because child_arguments may refer to it throughout the
    // loop below.
    ordered_json const empty_arguments = ordered_json::object();
    auto const& child_arguments = child.contains("arguments") ? child["arguments"] : empty_arguments;
    // Arguments add up where libraries replace: the parent's come first, then the child's, with
    // repeats kept. An empty list is not written, so a chain without arguments does not gain the
    // member.
    for (char const* kind : {"game", "jvm"}) {
        ordered_json list = ordered_json::array();
        if (merged.contains("arguments")) {
            for (auto const& argument : array_member(merged["arguments"], kind)) {
                list.push_back(argument);
            }
        }
        for (auto const& argument : array_member(child_arguments, kind)) {
            list.push_back(argument);
        }
        if (!list.empty()) {
            if (!merged.contains("arguments") || !merged["arguments"].is_object()) {
                merged["arguments"] = ordered_json::object();
            }
            merged["arguments"][kind] = std::move(list);
        }
    }

    // Other members are replaced whole, with no merging inside nested objects.
    for (auto const& [key, value] : child.items()) {
        if (key != "libraries" && key != "arguments" && key != "inheritsFrom") {
            merged[key] = value;
        }
    }
    merged["libraries"] = std::move(libraries);
    // Has to follow the loop above, which may have copied a "jar" of the child that is not text.
    merged["jar"] = jar;
    // A root document can still carry an "inheritsFrom" that is not text, since such a document is
    // returned unchanged.
    merged.erase("inheritsFrom");
    return merged;
}

}  // namespace

Result<ordered_json> resolve_version_document(ordered_json const& document, fs::path const& game) {
    std::vector<std::string> visited;
    return resolve(document, game, visited);
}

std::string library_key(ordered_json const& library) {
    std::string name = library.is_object() ? text_member(library, "name") : std::string{};
    std::vector<std::string_view> parts;
    std::string_view rest = name;
    // Runs at least once, so parts[0] exists even for an empty name. The views point into `name`,
    // which must outlive them.
    while (true) {
        auto colon = rest.find(':');
        parts.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) {
            break;
        }
        rest = rest.substr(colon + 1);
    }
    std::string_view group = parts[0];
    std::string_view artifact = parts.size() > 1 ? parts[1] : std::string_view{};
    // The version, parts[2], is skipped and anything after the classifier is ignored: "g:a:1:c:e"
    // gives "g:a:c".
    if (parts.size() > 3) {
        return fmt::format("{}:{}:{}", group, artifact, parts[3]);
    }
    return fmt::format("{}:{}", group, artifact);
}

JavaRequirement java_requirement(ordered_json const& document) {
    JavaRequirement legacy{"jre-legacy", 8};
    if (!document.is_object()) {
        return legacy;
    }
    auto java = document.find("javaVersion");
    if (java == document.end() || !java->is_object()) {
        return legacy;
    }
    auto component = java->find("component");
    auto major = java->find("majorVersion");
    if (component == java->end() || !component->is_string() || major == java->end()) {
        return legacy;
    }
    // The parser stores a non-negative integer as unsigned; the signed branch below serves values
    // set from code. Negative and fractional numbers fall through to the legacy answer.
    if (major->is_number_unsigned()) {
        return {component->get<std::string>(), static_cast<std::uint32_t>(major->get<std::uint64_t>())};
    }
    if (major->is_number_integer() && major->get<std::int64_t>() >= 0) {
        return {component->get<std::string>(), static_cast<std::uint32_t>(major->get<std::int64_t>())};
    }
    return legacy;
}

}  // namespace varneth::java
