// The description of a Varneth build's mod SDK, `sdk.json` (the "SDK index"): the build
// it belongs to, the package format and Rust toolchain it was made with, the surface and
// mixins records, every asset with its size and digest, and the routes that say which
// assets each way of building needs. Read strictly in two passes (the schema first),
// never written. Also the grammar of asset file names and the SDK's error texts.
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::mod_package::native {

struct SdkError {
    enum class Kind {
        InvalidIndex,
        UnsupportedSchema,
        WrongBuild,
        UnsupportedPackageFormat,
        UnknownAssetKind,
        UnknownCodec,
        InvalidAssetName,
        MissingAssets,
        NotListed,
        SizeMismatch,
        ChecksumMismatch,
        TooLarge,
        DamagedArchive,
        Io,
        NoRoute,
        Busy,
        NoFileLocks,
        AlreadyExists,
        MoveFailed,
        MissingInputs,
    };

    Kind kind = Kind::Io;
    // The variant's fields in its declared order, as text (numbers in decimal, lists
    // as their items).
    std::vector<std::string> fields;
    std::vector<std::string> details;

    // "sdk.json has schema 2; this program reads schema 1. Update it to use this SDK" ...
    std::string text() const;
};

template <class T>
using SdkResult = Result<T, SdkError>;

enum class AssetKind { Surface, BuildData, ApiSource, Runtime, Api, Engine };
enum class AssetSide { Client, Server };
enum class Codec { None, Xz };

std::string_view asset_kind_name(AssetKind kind);

struct SdkBuild {
    std::string commit;
    std::string game;
    std::string date;
    std::optional<std::string> nightly;
};

struct ChangeNote {
    std::vector<std::string> ids;
    std::string why;
    std::optional<std::string> migrate;
};

struct Surface {
    std::string hash;
    std::optional<std::string> previous;
    std::optional<std::string> source;  // a compatibility name
    std::vector<std::string> changes;
    std::vector<ChangeNote> notes;
};

struct Route {
    std::vector<std::string> checkout;
    std::vector<std::string> program;
    std::vector<AssetKind> sdk;
};

struct Inputs {
    std::map<std::string, Route> routes;
    std::map<std::string, std::string> how;
    std::map<std::string, std::vector<std::string>> members;
};

struct SdkAsset {
    std::string sha256;
    std::uint64_t size = 0;
    AssetKind kind = AssetKind::Surface;
    Codec codec = Codec::None;
    std::optional<std::string> target;
    std::optional<AssetSide> side;
};

struct SdkIndex {
    SdkBuild build;
    std::string rust;
    std::string content_api;
    Surface surface;
    std::string mixins_rev;
    std::string mixins_patch;
    Inputs inputs;
    std::map<std::string, SdkAsset> assets;
    std::uint32_t schema = 1;
    std::uint32_t package_format = 6;
};

struct AssetName {
    AssetKind kind = AssetKind::Surface;
    Codec codec = Codec::None;
    std::optional<std::string> target;
    std::optional<AssetSide> side;
    bool operator==(AssetName const&) const = default;
};

// The first pass: schema 1, or the error.
SdkResult<void> read_sdk_schema(std::string_view json);
// The build alone, after the first pass.
SdkResult<SdkBuild> read_sdk_build(std::string_view json);
// The whole description checked against the commit it was fetched for.
SdkResult<SdkIndex> read_sdk_index(std::string_view json, std::string_view expected_commit);
// "surface.json", "api-source.tar.xz", "runtime-{target}[-server].tar.xz" and the rest.
std::optional<AssetName> parse_asset_name(std::string_view name);

}  // namespace varneth::mod_package::native
