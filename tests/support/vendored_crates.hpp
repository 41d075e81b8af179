// Registry crates without the network: <launcher home>/cargo/config.toml replaces
// crates-io with a directory source of tiny crates written here, so the pinned
// toolchain's Cargo resolves and builds registry dependencies offline, for real.
// Thread rule: make and use from the test's thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace varneth::testing {

namespace fs = std::filesystem;

// One crate of the directory source: its name, version, the dependency lines of its
// [dependencies] table and its src/lib.rs.
struct VendoredCrate {
    std::string name;
    std::string version;
    std::string dependencies;
    std::string lib_rs;
    // The package digest the lock records; empty leaves it out.
    std::string checksum{};
};

struct VendoredCrates {
    // The directory source's folder.
    fs::path folder;
};

// Writes the crates into {launcher_home}/vendored, each in "{name}-{version}" with an
// empty-files checksum record, and the Cargo home's config that serves crates-io
// from it.
VendoredCrates write_vendored_crates(fs::path const& launcher_home, std::vector<VendoredCrate> const& crates);

}  // namespace varneth::testing
