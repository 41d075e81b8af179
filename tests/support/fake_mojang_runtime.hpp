// A loopback stand-in for Mojang's Java runtimes: the runtime index, one manifest per
// component and the files it lists, all served by the shared canned-reply server over
// HTTPS. Point a `RuntimeSource` (or the Mojang metadata endpoint) at `base_url()`.
// Test-only: its source is compiled into the test programs that use it.
// Thread rule: as the canned server's.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "support/canned_server.hpp"

namespace varneth::minecraft::test {

// Where the runtime index is asked for, under the metadata host.
inline constexpr char const* k_runtime_index_path =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

class FakeMojangRuntime : public testing::CannedServer {
public:
    FakeMojangRuntime() : CannedServer(testing::LoopbackServer::https()) {}

    // Serves `bytes` and gives the manifest entry of a file of that content.
    nlohmann::ordered_json file(std::string const& name, std::string const& bytes, bool executable = false);

    // The index lists `component` for linux (no build of it when `empty`), with a
    // manifest of `files`.
    void serve(std::string const& component, nlohmann::ordered_json const& files, bool empty = false);
};

}  // namespace varneth::minecraft::test
