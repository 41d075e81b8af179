/*
 * Turns the text of sdk.json into an SdkIndex, or into an SdkError whose text() is the message for
 * the user. Small readers, one per JSON record, hand plain failures up through TRY, and the public
 * functions wrap them as InvalidIndex. read_sdk_index goes through the schema, the whole document,
 * the commit, the package format and the assets in that order, so the first mismatch decides the
 * error. Asset file names are taken apart by parse_asset_name and must agree with the record
 * stored under them.
 */
#include "mod_package/native/sdk_index.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "base/text.hpp"

namespace varneth::mod_package::native {

namespace {

using Json = nlohmann::ordered_json;

// Indexed by AssetKind, so the order must follow the enum: positions are cast straight to
// AssetKind, and asset_kind_name goes the other way. "runtime" is at 3, which is
// AssetKind::Runtime.
constexpr std::string_view s_kind_names[] = {"surface", "build-data", "api-source", "runtime", "api", "engine"};
// In the order of AssetSide, for the same kind of cast in read_asset.
constexpr std::string_view s_asset_side_names[] = {"client", "server"};
// The position is used just to fetch the name again, so unlike the two lists above this one is
// tied to no enum.
constexpr std::string_view s_compatibility_names[] = {"identical", "additive", "conditional", "breaking"};

// The reason becomes field 0, which text() puts after the fixed opening words.
SdkError invalid(std::string why) { return SdkError{SdkError::Kind::InvalidIndex, {std::move(why)}, {}}; }

// Stops at the first element that fails and returns that element's error without its position. An
// empty array gives an empty vector.
template <class T, class Read>
Result<std::vector<T>> read_array(Json const& value, Read read) {
    if (!value.is_array()) {
        return fail("invalid type: {}, expected a sequence", base::kind_of(value));
    }
    std::vector<T> out;
    for (auto const& element : value) {
        out.push_back(TRY(read(element)));
    }
    return out;
}

Result<std::vector<std::string>> strings(Json const& value) {
    return read_array<std::string>(value, [](Json const& v) { return base::read_value<std::string>(v); });
}

// The result is sorted by key, not in document order, and the first value that fails ends the
// reading.
template <class T, class Read>
Result<std::map<std::string, T>> read_object_map(Json const& value, Read read) {
    std::map<std::string, T> out;
    for (auto const& [key, item] : TRY(base::read_map(value))) {
        out[key] = TRY(read(*item));
    }
    return out;
}

// A field with a default: absent gives it, null is refused.
template <class T, class Read>
Result<T> defaulted(base::RecordReader const& record, std::string_view name, T fallback, Read read) {
    auto const* value = record.raw(name);
    if (value == nullptr) {
        return fallback;
    }
    // Refused here because the message can name the field; read_array would complain about the
    // null without saying where it was.
    if (value->is_null()) {
        return fail("invalid type: null, expected a value for `{}`", name);
    }
    return read(*value);
}

// Shared by the readers so that their records accept the same forms and differ just in the
// description.
base::RecordOptions options(std::string_view description) {
    return {.positional = base::Positional::Allowed, .description = description};
}

Result<SdkBuild> read_build(Json const& value) {
    auto record = TRY(base::RecordReader::open(value, {"commit", "game", "date", "nightly"}, options("struct Build")));
    // Braced initializers run from left to right, so with several bad fields the error is about
    // the first in this order: commit, game, date, nightly.
    return SdkBuild{TRY(record.required<std::string>("commit")), TRY(record.required<std::string>("game")),
                    TRY(record.required<std::string>("date")), TRY(record.optional<std::string>("nightly"))};
}

Result<ChangeNote> read_note(Json const& value) {
    auto record = TRY(base::RecordReader::open(value, {"ids", "why", "migrate"}, options("struct ChangeNote")));
    // Fetched raw because it is a list and must go through strings(). An absent field is caught
    // below; a null one fails in read_array, which wants an array.
    auto const* ids = record.raw("ids");
    if (ids == nullptr) {
        return fail("missing field `ids`");
    }
    return ChangeNote{TRY(strings(*ids)), TRY(record.required<std::string>("why")),
                      TRY(record.optional<std::string>("migrate"))};
}

Result<Surface> read_surface(Json const& value) {
    auto record = TRY(base::RecordReader::open(value, {"hash", "previous", "source", "changes", "notes"},
                                               options("struct Surface")));
    Surface surface;
    surface.hash = TRY(record.required<std::string>("hash"));
    surface.previous = TRY(record.optional<std::string>("previous"));
    // Absent and null both leave source empty, unlike changes and notes below, where null is an
    // error. A name that is present must be in the list, and is stored as text, for example
    // "additive".
    if (auto const* source = record.raw("source"); source && !source->is_null()) {
        surface.source = std::string(s_compatibility_names[TRY(base::read_variant_name(*source, s_compatibility_names))]);
    }
    surface.changes = TRY(defaulted(record, "changes", std::vector<std::string>{}, strings));
    surface.notes = TRY(defaulted(record, "notes", std::vector<ChangeNote>{},
                                  [](Json const& v) { return read_array<ChangeNote>(v, read_note); }));
    return surface;
}

Result<Route> read_route(Json const& value) {
    auto record = TRY(base::RecordReader::open(value, {"checkout", "program", "sdk"}, options("struct Route")));
    Route route;
    // The three lists all default to empty, so a route written as {} is valid and asks for
    // nothing.
    route.checkout = TRY(defaulted(record, "checkout", std::vector<std::string>{}, strings));
    route.program = TRY(defaulted(record, "program", std::vector<std::string>{}, strings));
    route.sdk = TRY(defaulted(record, "sdk", std::vector<AssetKind>{}, [](Json const& v) {
        return read_array<AssetKind>(v, [](Json const& kind) -> Result<AssetKind> {
            // The position in s_kind_names is the enum value: "api" is at 4, which is
            // AssetKind::Api.
            return static_cast<AssetKind>(TRY(base::read_variant_name(kind, s_kind_names)));
        });
    }));
    return route;
}

Result<Inputs> read_inputs(Json const& value) {
    auto record = TRY(base::RecordReader::open(value, {"routes", "how", "members"}, options("struct Inputs")));
    Inputs inputs;
    // Both required fields are looked up before either is read, so a missing `how` is reported
    // ahead of a mistake inside `routes`. Either may be an empty object.
    auto const* routes = record.raw("routes");
    auto const* how = record.raw("how");
    if (routes == nullptr) {
        return fail("missing field `routes`");
    }
    if (how == nullptr) {
        return fail("missing field `how`");
    }
    inputs.routes = TRY(read_object_map<Route>(*routes, read_route));
    inputs.how = TRY(read_object_map<std::string>(*how, [](Json const& v) { return base::read_value<std::string>(v); }));
    inputs.members = TRY(defaulted(record, "members", std::map<std::string, std::vector<std::string>>{},
                                   [](Json const& v) { return read_object_map<std::vector<std::string>>(v, strings); }));
    return inputs;
}

// An asset as the document states it, with kind and codec still free text. read_sdk_index resolves
// them later, so that an unknown one gets its own error naming the asset instead of a general
// InvalidIndex.
struct WrittenAsset {
    std::string sha256;
    std::uint64_t size = 0;
    std::string kind;
    std::string codec;
    std::optional<std::string> target;
    std::optional<AssetSide> side;
};

Result<WrittenAsset> read_asset(Json const& value) {
    auto record = TRY(base::RecordReader::open(value, {"sha256", "size", "kind", "codec", "target", "side"},
                                               options("struct WrittenAsset")));
    WrittenAsset asset{TRY(record.required<std::string>("sha256")), TRY(record.required<std::uint64_t>("size")),
                       TRY(record.required<std::string>("kind")), TRY(record.required<std::string>("codec")),
                       TRY(record.optional<std::string>("target")), std::nullopt};
    // The side is resolved at once, so an unknown side does end as InvalidIndex. Null counts as
    // absent, which is right for assets whose names have no side.
    if (auto const* side = record.raw("side"); side && !side->is_null()) {
        asset.side = static_cast<AssetSide>(TRY(base::read_variant_name(*side, s_asset_side_names)));
    }
    return asset;
}

// Gives syntax errors their SdkError form here, so that callers returning an SdkResult can use TRY
// on it directly.
SdkResult<Json> parse(std::string_view json) {
    auto value = base::parse_json(json, {.duplicate_keys = base::DuplicateKeys::Keep});
    if (!value) {
        return tl::unexpected(invalid(value.error()));
    }
    return std::move(*value);
}

}  // namespace

// There is no range check: kind must be one of the enumerators. The view points at a string
// literal and stays valid for the whole run.
std::string_view asset_kind_name(AssetKind kind) { return s_kind_names[static_cast<std::size_t>(kind)]; }

// Fields are picked by position, so whoever makes an error must fill them in the order read here.
// WrongBuild, for instance, is made with the expected commit first and the found one second, and
// prints them the other way round.
std::string SdkError::text() const {
    // An error made with too few fields prints a blank instead of reading past the vector. The
    // empty string is static because a reference to it is returned.
    auto field = [&](std::size_t i) -> std::string const& {
        static std::string const s_empty;
        return i < fields.size() ? fields[i] : s_empty;
    };
    auto joined = [&] {
        std::string out;
        for (auto const& item : fields) {
            // The right side is built before out grows, so the first item gets no comma: a and b
            // give "a, b".
            out += (out.empty() ? "" : ", ") + item;
        }
        return out;
    };
    switch (kind) {
    case Kind::InvalidIndex: return fmt::format("sdk.json is not a valid SDK index: {}", field(0));
    case Kind::UnsupportedSchema:
        return fmt::format("sdk.json has schema {}; this program reads schema 1. Update it to use this SDK", field(0));
    case Kind::WrongBuild: return fmt::format("sdk.json is for build {}, not {}", field(1), field(0));
    case Kind::UnsupportedPackageFormat:
        return fmt::format("sdk.json has package format {}; this program reads format 6. Update it to use this SDK",
                           field(0));
    case Kind::UnknownAssetKind: return fmt::format("{}: unknown asset kind {}", field(0), base::quoted_text(field(1)));
    case Kind::UnknownCodec: return fmt::format("{}: unknown codec {}", field(0), base::quoted_text(field(1)));
    case Kind::InvalidAssetName: return fmt::format("{} is not a valid SDK asset name", base::quoted_text(field(0)));
    case Kind::MissingAssets: return "missing SDK assets: " + joined();
    case Kind::NotListed: return fmt::format("{} is not listed in sdk.json", field(0));
    // The fields are the listed size, the counted size and the name: 3, 2 and "x" give "x is 2
    // bytes; sdk.json lists 3".
    case Kind::SizeMismatch:
        return fmt::format("{} is {} bytes; sdk.json lists {}. Download it again", field(2), field(1), field(0));
    case Kind::ChecksumMismatch: return fmt::format("{} does not match its checksum in sdk.json. Download it again", field(0));
    case Kind::TooLarge: return fmt::format("{} unpacks to more than {} bytes", field(0), field(1));
    case Kind::DamagedArchive: return fmt::format("{}: damaged archive: {}", field(0), field(1));
    case Kind::Io: return field(0);
    case Kind::NoRoute: return fmt::format("the SDK's input list has no route {}", field(0));
    case Kind::Busy: return fmt::format("another program is unpacking into {}; try again", field(0));
    case Kind::NoFileLocks:
        return fmt::format("{}: this folder's file system does not support file locks: move the launcher's cache to a "
                           "local disk",
                           field(0));
    case Kind::AlreadyExists: return fmt::format("{} already exists", field(0));
    case Kind::MoveFailed: return fmt::format("could not move the unpacked SDK to {}: {}", field(0), field(1));
    // The one kind that prints details, each on its own line and indented by two spaces under the
    // joined names.
    case Kind::MissingInputs: {
        std::string out = "missing required inputs: " + joined();
        for (auto const& line : details) {
            out += "\n  " + line;
        }
        return out;
    }
    }
    // Each enumerator returns inside the switch, so this line serves just a value outside the
    // enum. With no default case, a compiler can warn when a new kind is left out.
    return field(0);
}

// Looks at the schema alone, so that a document of another schema, whose remaining fields may have
// any shape, is reported as UnsupportedSchema and not as malformed. A document holding just
// "schema": 2 gets that error.
SdkResult<void> read_sdk_schema(std::string_view json) {
    auto document = TRY(parse(json));
    auto record = base::RecordReader::open(document, {"schema"}, options("struct Schema"));
    if (!record) {
        return tl::unexpected(invalid(record.error()));
    }
    auto schema = record->required<std::uint64_t>("schema");
    if (!schema) {
        return tl::unexpected(invalid(schema.error()));
    }
    if (*schema != 1) {
        return tl::unexpected(SdkError{SdkError::Kind::UnsupportedSchema, {std::to_string(*schema)}, {}});
    }
    return {};
}

SdkResult<SdkBuild> read_sdk_build(std::string_view json) {
    // Comes first so that an unsupported schema wins over a missing or changed `build`. The text
    // is then parsed a second time.
    TRY(read_sdk_schema(json));
    auto document = TRY(parse(json));
    // Run on the spot: inside it TRY passes on plain failures, and the check after it turns
    // whichever one came out into InvalidIndex.
    auto build = [&]() -> Result<SdkBuild> {
        auto record = TRY(base::RecordReader::open(document, {"build"}, options("struct Named")));
        auto const* value = record.raw("build");
        if (value == nullptr) {
            return fail("missing field `build`");
        }
        return read_build(*value);
    }();
    if (!build) {
        return tl::unexpected(invalid(build.error()));
    }
    return std::move(*build);
}

// Splits a file name into kind, codec, target and side, and gives nothing for a name outside the
// grammar. Of the names without .tar.xz, just surface.json is accepted.
std::optional<AssetName> parse_asset_name(std::string_view name) {
    if (name == "surface.json") {
        return AssetName{AssetKind::Surface, Codec::None, std::nullopt, std::nullopt};
    }
    if (!name.ends_with(".tar.xz")) {
        return std::nullopt;
    }
    // 7 is the length of ".tar.xz".
    std::string_view stem = name.substr(0, name.size() - 7);
    if (stem == "surface") {
        return AssetName{AssetKind::Surface, Codec::Xz, std::nullopt, std::nullopt};
    }
    if (stem == "build-data") {
        return AssetName{AssetKind::BuildData, Codec::Xz, std::nullopt, std::nullopt};
    }
    // Must be tested before the prefixes: "api-source" also starts with "api-" and would otherwise
    // be an Api asset for a target called "source".
    if (stem == "api-source") {
        return AssetName{AssetKind::ApiSource, Codec::Xz, std::nullopt, std::nullopt};
    }
    AssetKind kind;
    std::string_view rest;
    if (stem.starts_with("runtime-")) {
        kind = AssetKind::Runtime;
        // The offsets 8, 4 and 7 in these branches are the lengths of the prefixes and must change
        // with them.
        rest = stem.substr(8);
    } else if (stem.starts_with("api-")) {
        kind = AssetKind::Api;
        rest = stem.substr(4);
    } else if (stem.starts_with("engine-")) {
        kind = AssetKind::Engine;
        rest = stem.substr(7);
    } else {
        return std::nullopt;
    }
    AssetSide side = AssetSide::Client;
    // A "-server" ending is taken as the side, so no target can end that way. "api--server" leaves
    // an empty target, refused below, while "api-server" has no second dash and gives the target
    // "server" on the client side.
    if (rest.size() >= 7 && rest.ends_with("-server")) {
        side = AssetSide::Server;
        rest.remove_suffix(7);
    }
    // The empty case needs its own test, since all_of is true for an empty range. Dots, slashes
    // and capitals are refused, so "runtime-X86.tar.xz" gives nothing.
    bool plain = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    if (!plain) {
        return std::nullopt;
    }
    return AssetName{kind, Codec::Xz, std::string(rest), side};
}

SdkResult<SdkIndex> read_sdk_index(std::string_view json, std::string_view expected_commit) {
    TRY(read_sdk_schema(json));
    auto document = TRY(parse(json));
    SdkIndex index;
    // Held apart from the index until it has been checked. index.package_format keeps its default
    // of 6, which is the one value that gets past the check.
    std::uint64_t package_format = 0;
    std::map<std::string, WrittenAsset> written;
    auto read = [&]() -> Result<void> {
        auto record = TRY(base::RecordReader::open(
            document, {"build", "package_format", "toolchain", "content_api", "surface", "mixins", "assets", "inputs"},
            options("struct Written")));
        // On success the pointer is not null and points into document, so callers may dereference
        // it. A JSON null counts as present and is left to the reader that follows.
        auto need = [&](std::string_view key) -> Result<Json const*> {
            auto const* value = record.raw(key);
            if (value == nullptr) {
                return fail("missing field `{}`", key);
            }
            return value;
        };
        index.build = TRY(read_build(*TRY(need("build"))));
        package_format = TRY(record.required<std::uint64_t>("package_format"));
        auto toolchain = TRY(base::RecordReader::open(*TRY(need("toolchain")), {"rust"}, options("struct Toolchain")));
        index.rust = TRY(toolchain.required<std::string>("rust"));
        index.content_api = TRY(record.required<std::string>("content_api"));
        index.surface = TRY(read_surface(*TRY(need("surface"))));
        auto mixins = TRY(base::RecordReader::open(*TRY(need("mixins")), {"rev", "patch"}, options("struct Mixins")));
        index.mixins_rev = TRY(mixins.required<std::string>("rev"));
        index.mixins_patch = TRY(mixins.required<std::string>("patch"));
        written = TRY(read_object_map<WrittenAsset>(*TRY(need("assets")), read_asset));
        index.inputs = TRY(read_inputs(*TRY(need("inputs"))));
        return {};
    }();
    if (!read) {
        return tl::unexpected(invalid(read.error()));
    }
    // Compared before the format and the assets, so a document for another build is reported as
    // that even when more is wrong. The match is exact, capitals included.
    if (index.build.commit != expected_commit) {
        return tl::unexpected(SdkError{SdkError::Kind::WrongBuild, {std::string(expected_commit), index.build.commit}, {}});
    }
    if (package_format != 6) {
        return tl::unexpected(SdkError{SdkError::Kind::UnsupportedPackageFormat, {std::to_string(package_format)}, {}});
    }
    for (auto& [name, asset] : written) {
        // written is sorted by name, so with several bad assets the error is about the first in
        // that order.
        auto kind = std::find(std::begin(s_kind_names), std::end(s_kind_names), asset.kind);
        if (kind == std::end(s_kind_names)) {
            return tl::unexpected(SdkError{SdkError::Kind::UnknownAssetKind, {name, asset.kind}, {}});
        }
        if (asset.codec != "xz" && asset.codec != "none") {
            return tl::unexpected(SdkError{SdkError::Kind::UnknownCodec, {name, asset.codec}, {}});
        }
        // What the record claims, in the form parse_asset_name gives, so that one comparison
        // covers kind, codec, target and side. A runtime entry without a side fails, because its
        // name implies Client; a name that does not parse equals no record.
        AssetName listed{static_cast<AssetKind>(kind - std::begin(s_kind_names)),
                         asset.codec == "xz" ? Codec::Xz : Codec::None, asset.target, asset.side};
        if (parse_asset_name(name) != listed) {
            return tl::unexpected(SdkError{SdkError::Kind::InvalidAssetName, {name}, {}});
        }
        // Moving the strings out is fine here: the comparison is done, and neither written nor
        // listed is read again.
        index.assets[name] = SdkAsset{std::move(asset.sha256), asset.size, listed.kind, listed.codec,
                                      std::move(listed.target), listed.side};
    }
    return index;
}

}  // namespace varneth::mod_package::native
