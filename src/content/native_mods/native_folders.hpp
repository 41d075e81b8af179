// Where native builds live and what their pieces are called: the build folders, the
// build programs' names, the address the mod SDK comes from, the libraries a build
// compiled (read from their identity files), and the mods a build lists.
// Thread rule: any thread; reads the environment and files only.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace varneth::native_mods {

enum class BuildKind { Client, Server };

// A client build: the version folder of its name; a server build:
// native/server-builds/{name} in the canonical data folder.
std::filesystem::path native_builds_dir(BuildKind kind, std::string_view name);

// "varneth-engine" for a server build, "varneth-client" for a client build.
std::string build_binary_name(BuildKind kind);

// Where the SDK's files come from: a base address (no trailing "/"), or a folder with
// one sub-folder per release tag, for callers that have the files at hand.
struct SdkSourceUrl {
    std::string base;
};
struct SdkSourceFolder {
    std::filesystem::path folder;
};
using SdkSource = std::variant<SdkSourceUrl, SdkSourceFolder>;

// The release downloads of Varneth's repository, or VARNETH_SDK_BASE (http or https,
// trailing "/" dropped). A value of another kind is refused with
// "VARNETH_SDK_BASE must be an http or https address, not {value}.".
Result<std::string> sdk_base_url();

// Removes the staging folder and says why the build could not be moved into place.
std::string move_build_failure(std::filesystem::path const& staging, std::filesystem::path const& target,
                               std::error_code error);

// One compiled library as its identity file tells it, `sha256` being the library's
// own digest as read now.
struct Library {
    std::string file;
    std::string sha256;
    // "mod" or "patch".
    std::string kind;
    std::string mod;
    std::string identity;

    bool operator==(Library const&) const = default;
};

// libfoo.so -> libfoo.identity.json; a name without an extension gets ".identity.json".
std::filesystem::path identity_file_of(std::filesystem::path const& library);

// The libraries whose identity file exists, patch libraries last; a broken identity
// file or an unreadable library fails the whole list.
Result<std::vector<Library>> read_library_identities(std::span<std::filesystem::path const> libraries);

// One element of a build's "mods" or "left_out" list.
struct ModRef {
    std::string id;
    std::string version;
    std::optional<std::string> sha256;

    bool operator==(ModRef const&) const = default;
};

// Nothing unless `id` and `version` are texts.
std::optional<ModRef> built_mod_ref(nlohmann::ordered_json const& value);


}  // namespace varneth::native_mods
