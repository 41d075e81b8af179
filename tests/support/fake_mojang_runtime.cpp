/*
 * Builds a chain in which the index names a manifest and the manifest names files, each by URL and
 * SHA-1, so a test calls `file` first, gathers the entries under their install paths and hands
 * them to `serve`.
 */
#include "support/fake_mojang_runtime.hpp"

#include <nlohmann/json.hpp>

#include "game/java/pinned_files.hpp"

namespace varneth::minecraft::test {

nlohmann::ordered_json FakeMojangRuntime::file(std::string const& name, std::string const& bytes, bool executable) {
    reply("/files/" + name, bytes);
    nlohmann::ordered_json entry{{"type", "file"},
                                 {"downloads", {{"raw", {{"url", base_url() + "/files/" + name},
                                                         {"sha1", java::sha1_hex(bytes)},
                                                         {"size", bytes.size()}}}}}};
    if (executable) {
        entry["executable"] = true;
    }
    return entry;
}

void FakeMojangRuntime::serve(std::string const& component, nlohmann::ordered_json const& files, bool empty) {
    // Dumped once and kept, so the digest in the index is taken over the very bytes served.
    std::string manifest = nlohmann::ordered_json{{"files", files}}.dump();
    reply("/manifests/" + component + ".json", manifest);
    nlohmann::ordered_json element{{"manifest", {{"url", base_url() + "/manifests/" + component + ".json"},
                                                 {"sha1", java::sha1_hex(manifest)}}},
                                   {"version", {{"name", "17.0.8"}}}};
    // When empty, the component's key stays with an array of no builds, which differs from a
    // component the index doesn't name.
    nlohmann::ordered_json index{
        {"linux", {{component, empty ? nlohmann::ordered_json::array() : nlohmann::ordered_json::array({element})}}}};
    reply(k_runtime_index_path, index.dump());
}

}  // namespace varneth::minecraft::test
