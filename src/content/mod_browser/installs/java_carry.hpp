// Java mods carried into a Varneth home: the jar of the picked version is downloaded
// and checked once per file digest (the check kept in the home's
// `mod-browser/checks-1/{key}`), its carried package installed as
// `varneth-mods/{mod_id}`, selected in `varneth-mods.txt` and recorded, and so are the
// mods it requires, each once, down to three levels.
// Thread rule: blocks its worker thread (network, disk, the carry); any thread may call.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "content/mod_browser/installs/installs.hpp"
#include "port_pack/jar_records.hpp"

namespace varneth::mod_browser::installs {

// The first 40 characters of the file's strongest digest; none under 32 characters.
std::optional<std::string> check_key(sources::SourceFile const& file);

// The kept check of a file, or none (no key, no record, a record that doesn't read, an
// id unfit for a folder name, or an outdated refusal).
std::optional<port_pack::Check> cached_check(std::filesystem::path const& home, sources::SourceFile const& file);

// The kept check, or a new one: the jar downloaded (each fraction of it to
// `checking`), carried over and read.
Result<port_pack::Check> check_file(ContentSource const& source, std::filesystem::path const& home,
                                         sources::SourceFile const& file, std::function<void(float)> const& checking);

// The picked version of a Java mod and its check; "{title} can't be downloaded from
// here: {why}" or "{title} has no Fabric, NeoForge or Forge version Varneth can port.".
struct CheckedVersion {
    SourceVersion version;
    port_pack::Check check;
};
Result<CheckedVersion> pick_and_check(ContentSource const& source, SourceProject const& project, bool wide,
                                      std::filesystem::path const& home, Progress const& progress);

// The mod and what it requires into the home, each recorded; the caller holds the
// home's install lock.
Result<std::vector<Entry>> install_carried_mod(ContentSource const& source, SourceProject const& project, bool wide,
                                                   std::filesystem::path const& home, Progress const& progress);

// "Works", "Partly", "Doesn't run".
std::string_view verdict_word(port_pack::Verdict verdict);

}  // namespace varneth::mod_browser::installs
