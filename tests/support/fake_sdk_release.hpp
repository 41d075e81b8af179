// The mod SDK of one game build as its release publishes it, for the SDK cache's
// tests: `sdk.json`, `surface.json`, `.tar.xz` slices, and `SHA256SUMS` with
// `SHA256SUMS.sig` signed by the test release key. The index can be changed before the
// release is sealed; sealing writes the assets' sizes and digests into it and signs the
// list. Served from a loopback server or laid out as `sdk-{commit}/` in a folder.
// Thread rule: the test's thread.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/canned_server.hpp"
#include "support/tar_maker.hpp"

namespace varneth::testing {

namespace fs = std::filesystem;

// The base64 Ed25519 signature of "varneth release {name}\n" and the sums, made with
// the test release key (tests/fixtures/releases/release-test-key.pem).
std::string sign_release_sums(std::string const& name, std::string const& sums);

class FakeSdkRelease {
public:
    // A build whose api route needs the runtime and api slices, engine also the engine.
    explicit FakeSdkRelease(std::string commit = std::string(40, 'c'));

    std::string const& commit() const { return m_commit; }
    std::string tag() const { return "sdk-" + m_commit; }
    nlohmann::ordered_json& index() { return m_index; }
    std::map<std::string, std::string>& files() { return m_files; }

    // Replaces a slice's archive ("runtime", "api", "engine"; client side).
    void set_slice(std::string const& kind, std::vector<TarEntry> const& entries, bool server = false);

    // Writes the assets into the index, then sdk.json, SHA256SUMS and its signature.
    void seal();

    // Every file at "/{tag}/{name}".
    void serve(CannedServer& server) const;
    // Every file under {folder}/{tag}/.
    void write_to(fs::path const& folder) const;

private:
    std::string m_commit;
    nlohmann::ordered_json m_index;
    std::map<std::string, std::string> m_files;
};

}  // namespace varneth::testing
