/*
 * Lays out a Cargo directory source on disk, a manifest, a library source and a checksum record
 * for each crate, then writes the Cargo config that sends crates-io to that folder.
 */
#include "support/vendored_crates.hpp"

#include <fstream>
#include <stdexcept>

namespace varneth::testing {

namespace {

// Makes missing parent folders first and replaces what an earlier call left at the path.
void write(fs::path const& path, std::string const& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("could not write " + path.string());
    }
}

}  // namespace

VendoredCrates write_vendored_crates(fs::path const& launcher_home, std::vector<VendoredCrate> const& crates) {
    auto folder = launcher_home / "vendored";
    for (auto const& crate : crates) {
        auto dir = folder / (crate.name + "-" + crate.version);
        // The dependency lines are pasted as they are, so they must be valid TOML, and the
        // [dependencies] header has to stand last, right before them.
        write(dir / "Cargo.toml", "[package]\nname = \"" + crate.name + "\"\nversion = \"" + crate.version +
                                      "\"\nedition = \"2021\"\n[dependencies]\n" + crate.dependencies);
        write(dir / "src" / "lib.rs", crate.lib_rs);
        // No file digests: Cargo then takes the folder as it is. Without a package digest
        // the lock records no checksum.
        write(dir / ".cargo-checksum.json",
              "{\"files\":{},\"package\":" + (crate.checksum.empty() ? "null" : "\"" + crate.checksum + "\"") + "}");
    }
    write(launcher_home / "cargo" / "config.toml",
          "[source.crates-io]\nreplace-with = \"vendored\"\n\n[source.vendored]\ndirectory = \"" + folder.string() +
              "\"\n\n[net]\noffline = true\n");
    return {folder};
}

}  // namespace varneth::testing
