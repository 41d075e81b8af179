// The mod tools of a game build: its SDK index (`sdk.json`), proved with the release's
// signed checksum list before any of it is read or kept, checked against what this
// launcher can build with, and cached under native/sdk/{commit}/ so later builds of
// that game build need no network; and the SDK's slices (runtime, api, engine),
// downloaded, checked against the index and unpacked into the prebuilt folder, each
// with a stamp that lets the next install keep it. Every failure is a ModToolsError
// that names the build in the player's words.
// Thread rule: the native build's thread; slices are kept apart between processes by
// their lock files, cache files appear whole through a rename.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/native_mods/mod_tools_error.hpp"
#include "content/native_mods/native_folders.hpp"
#include "game/releases/code_host.hpp"
#include "game/releases/release_trust.hpp"
#include "mod_package/native/sdk_index.hpp"

namespace varneth::native_sdk {

namespace fs = std::filesystem;
using native_mods::ModToolsError;
using native_mods::ModToolsResult;
using native_mods::SdkSource;

// Small files of an SDK release are read whole, up to this many bytes.
inline constexpr std::uint64_t k_small_sdk_file_limit = 1'048'576;
// The one target this launcher installs slices for.
inline constexpr std::string_view k_sdk_target = "x86_64-unknown-linux-gnu";

// The checked index of one build.
struct SdkDescription {
    mod_package::native::SdkIndex written;
    // SHA-256 of the sdk.json bytes, lower-case hexadecimal.
    std::string index_sha256;
    // native/sdk/{commit}
    fs::path folder;
};

// Where the SDK's files come from and how the code host is reached.
struct SdkPlace {
    SdkSource source;
    releases::CodeHost code_host = releases::CodeHost::standard();
    std::vector<releases::ReleaseKey> keys{};

    // VARNETH_SDK_BASE or the release downloads, the standard host and the built-in
    // release keys of Varneth's repository.
    static Result<SdkPlace> standard();
};

// native/sdk in the canonical data folder.
fs::path sdk_cache_root();

// The cached description of the build, or the fetched one once its signed digest
// matched and it was checked; nothing is cached before that.
ModToolsResult<SdkDescription> fetch_sdk_description(SdkPlace const& place, std::string_view commit);

// The 40-character build commit of a game version, from native/sdk/versions/{version}
// or from the signed SDK index published with that version's release (a Nightly's
// rolling release first, then its dated one), kept there once found.
ModToolsResult<std::string> sdk_build_of_version(SdkPlace const& place, std::string_view version);
// The commit native/sdk/versions/{version} keeps, when a look-up kept one; nothing is
// fetched.
std::optional<std::string> kept_sdk_build_of_version(std::string_view version);

// Reads and checks the index bytes of the build (fresh or cached).
ModToolsResult<SdkDescription> check_sdk_description(std::string_view bytes, std::string_view commit,
                                                     fs::path const& folder);

enum class SdkRoute { Api, Engine };
enum class SdkSide { Client, Server };

struct SliceFolders {
    fs::path runtime;
    fs::path api;
    fs::path engine;
};

// Bytes done and bytes in all (the sizes of the slices that were not current).
using SdkProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;
// Fails with the cancel text once the build is stopped.
using SdkCancelCheck = std::function<Result<void>()>;

// Installs the slices the route needs for this computer into
// native/prebuilt/{commit}-{target}[-server]; slices whose stamp still matches are
// kept without a download, a lock or a report beyond "0 of 0".
ModToolsResult<SliceFolders> install_sdk_build(SdkDescription const& description, SdkPlace const& place,
                                               SdkRoute route, SdkSide side, SdkProgress const& progress,
                                               SdkCancelCheck const& cancelled);

// Every plain file below the folder, by path relative to it ("/"-joined), with its
// size; fails at the first entry that is neither a plain file nor a folder.
Result<std::map<std::string, std::uint64_t>> list_slice_files(fs::path const& folder);

// Whether the slice's stamp names this index and asset and its files are the ones
// stamped.
// What a slice's stamp says was unpacked: each regular file's path below the slice
// (with "/") and size, and the index and archive it came from.
struct SliceStamp {
    std::map<std::string, std::uint64_t> files;
    std::string index;
    std::string asset;
};

Result<SliceStamp> read_slice_stamp(std::string_view text);
bool slice_is_current(std::string_view index_sha256, std::string_view asset, fs::path const& slice);

// The build's surface.json, checked against the index: the cached copy when its length
// matches, else fetched, checked and kept.
ModToolsResult<std::string> sdk_surface(SdkDescription const& description, SdkPlace const& place);

}  // namespace varneth::native_sdk
