// A loopback stand-in for Mojang's Java runtimes: the runtime index, one manifest per
// component and the files it lists, all served by the shared canned-reply server over
// HTTPS. Point a `RuntimeSource` (or the Mojang metadata endpoint) at `base_url()`.
// Test-only.
// Thread rule: as the canned server's.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "java_launch/pinned_files.hpp"
#include "support/canned_server.hpp"

namespace varneth::mojang::test {

// Where the runtime index is asked for, under the metadata host.
inline constexpr char const* k_runtime_index_path =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

class FakeMojangRuntime : public testing::CannedServer {
public:
    FakeMojangRuntime() : CannedServer(testing::LoopbackServer::https()) {}

    // Serves `bytes` and gives the manifest entry of a file of that content.
    nlohmann::ordered_json file(std::string const& name, std::string const& bytes, bool executable = false) {
        reply("/files/" + name, bytes);
        nlohmann::ordered_json entry{{"type", "file"},
                                     {"downloads", {{"raw", {{"url", base_url() + "/files/" + name},
                                                             {"sha1", java_launch::sha1_hex(bytes)},
                                                             {"size", bytes.size()}}}}}};
        if (executable) {
            entry["executable"] = true;
        }
        return entry;
    }

    // The index lists `component` for linux (no build of it when `empty`), with a
    // manifest of `files`.
    void serve(std::string const& component, nlohmann::ordered_json const& files, bool empty = false) {
        std::string manifest = nlohmann::ordered_json{{"files", files}}.dump();
        reply("/manifests/" + component + ".json", manifest);
        nlohmann::ordered_json element{{"manifest", {{"url", base_url() + "/manifests/" + component + ".json"},
                                                     {"sha1", java_launch::sha1_hex(manifest)}}},
                                       {"version", {{"name", "17.0.8"}}}};
        nlohmann::ordered_json index{
            {"linux", {{component, empty ? nlohmann::ordered_json::array() : nlohmann::ordered_json::array({element})}}}};
        reply(k_runtime_index_path, index.dump());
    }
};

}  // namespace varneth::mojang::test
