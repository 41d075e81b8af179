// The records of Varneth's mod index: projects, their versions and files, what each
// version needs, and the withdrawals, with the lookups that the checks of downloaded
// files make in them. The index is read elsewhere; these are plain values.
// Thread rule: plain values and pure lookups; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varneth::mod_package::index {

// What a project's files are. A kind word this launcher doesn't know is kept as
// written in `Other`, so that the index still loads and only such files are refused.
struct PackageKind {
    enum Case { Mod, NativeMod, Modpack, Resourcepack, Shader, Shaderpack, Datapack, Other };

    Case value = Other;
    std::string other{};  // the word, for Other only

    // Exact, case-sensitive: "Mod" is an Other.
    static PackageKind from_text(std::string_view word);

    bool operator==(PackageKind const&) const = default;
};

// The word of the kind; for Other the word it holds.
std::string kind_name(PackageKind const& kind);

enum class Side { Client, Both, Server };

enum class Capability { Registries };

struct VersionCapabilities {
    std::vector<Capability> known;
    std::vector<std::string> unknown;

    bool operator==(VersionCapabilities const&) const = default;
};

struct File {
    std::string name;
    std::string url;
    std::uint64_t size = 0;
    std::string sha256;
    std::optional<std::string> signature;

    bool operator==(File const&) const = default;
};

struct Requirement {
    std::string id;
    std::string version;
    std::string sha256;

    bool operator==(Requirement const&) const = default;
};

struct NativeBinary {
    std::string build;
    std::string target;
    File file;

    bool operator==(NativeBinary const&) const = default;
};

struct Version {
    std::string version;
    std::string published;
    std::string changelog;
    std::string api;
    std::optional<Side> side;
    VersionCapabilities capabilities;
    std::string game;
    // The index key `requires`, a reserved word in C++.
    std::vector<Requirement> requirements;
    std::vector<NativeBinary> native_binaries;
    File file;

    bool operator==(Version const&) const = default;
};

struct Project {
    std::string id;
    PackageKind kind;
    std::string name;
    std::string summary;
    std::string description;
    std::vector<std::string> authors;
    std::vector<std::string> owners;
    std::string license;
    std::string source;
    std::optional<std::string> icon;
    std::vector<std::string> categories;
    std::vector<std::string> tags;
    std::vector<std::string> screenshots;
    // A minisign public key in its base64 form; its presence means files must be signed.
    std::optional<std::string> key;
    std::vector<Version> versions;
    std::uint64_t downloads = 0;
    std::uint64_t stars = 0;

    bool operator==(Project const&) const = default;
};

struct Revoked {
    std::string id;
    // When absent the withdrawal covers every file of the project.
    std::optional<std::string> sha256{};
    std::string reason;
    std::string date{};

    bool operator==(Revoked const&) const = default;
};

// One entry the loader dropped, with the whole message of the check that refused it.
struct SkippedEntry {
    // The project's id; for a dropped withdrawal the withdrawal's id.
    std::string project;
    std::string reason;
    // Absent for a dropped project or withdrawal.
    std::optional<std::string> version;

    bool operator==(SkippedEntry const&) const = default;
};

struct Index {
    std::uint32_t schema = 1;
    std::string generated;
    std::vector<Project> projects;
    std::vector<Revoked> revoked;
    // Never read from the document: what loading dropped, in the order it was dropped.
    std::vector<SkippedEntry> skipped;

    bool operator==(Index const&) const = default;
};

// The first withdrawal, in list order, of project `id` that has no digest or names
// `digest`, compared ignoring ASCII case; nullptr when none.
Revoked const* find_withdrawal(Index const& index, std::string_view id, std::string_view digest);

}  // namespace varneth::mod_package::index
