// The API closure: the staged copy of the game's workspace in which the internals sync
// checks a native mod. The mod and its internals crate go beside the game's crates, a
// generated binary crate `crates/native-game` links the client with the mods the way a
// shipped game would, the mods' dependencies on the SDK crates become path
// dependencies inside the copy, and the new crates join the workspace's members.
// Guarantees: only the staged copy is written (the mods' own folders are read); a
// failure may leave the copy half written, and its caller throws it away.
// Thread rule: the internals sync's thread, under the native build lock.
#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/toml_fwd.hpp"

#include "base/result.hpp"
#include "content/native_mods/mod_rules.hpp"
#include "content/native_prebuilt/compile_route.hpp"
#include "content/native_prebuilt/internals_module.hpp"
#include "mod_package/native/native_features.hpp"

namespace varneth::native_prebuilt {

// The document's text, keys sorted and arrays in order, written whole; "{path}: {error}".
Result<void> write_toml_document(fs::path const& path, ::toml::table const& document);

// The file parsed as a document; "{path}: {error}".
Result<::toml::table> read_toml_table(fs::path const& path);

// `{ path = "{path}" }`.
::toml::table path_dependency(std::string_view path);

// The table the dependency was declared in: the root "dependencies", or "target" → its
// target → "dependencies"; null when that table isn't there.
::toml::table* dependency_table_of(native_mods::SdkCrateUse const& dependency, ::toml::table& document);

// Whether "crates/varneth-official/Cargo.toml" is a regular file.
bool has_official_crate(fs::path const& stage);

// The mod's internals crate "native-internals/{id}": a library `internals` over the
// client and every other game crate the source names.
Result<void> write_internals_crate(fs::path const& stage, std::string_view id, InternalsSource const& source);

// Writes the closure of the mods in `selected` (indices into `mods`, in build order;
// `wiring` holds each mod's requests to the others) into the stage. False, writing
// nothing, when none is selected. `internals` holds the source of each selected mod
// that links the internals crate, by id; a refusal among them ends the call with its
// E_INTERNAL_ sentence.
Result<bool> build_api_closure(fs::path const& stage, std::span<PrebuiltMod const> mods,
                               std::span<std::vector<mod_package::native::WiringRequest> const> wiring,
                               std::span<std::size_t const> selected,
                               std::map<std::string, InternalsResult> const& internals);

}  // namespace varneth::native_prebuilt
