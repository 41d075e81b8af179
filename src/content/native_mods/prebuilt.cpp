/*
 * Turns the text of a prebuilt game's manifest into an `Identity`, and writes the record that ties
 * a built library to the build that made it. Reading goes in two passes over the same text: the
 * format number is checked first, and the full identity is parsed only when that number is the
 * supported one. Each reader passes its first failure up through `TRY`, so a caller gets a
 * complete identity or an error, not a partly filled one. The functions share no state, and the
 * writer doesn't depend on a manifest having been read.
 */
#include "content/native_mods/prebuilt.hpp"

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/record_fields.hpp"
#include "base/text.hpp"
#include "content/native_mods/native_folders.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Makes a key that is missing and a key set to null mean the same for the optional parts of the
// identity. The text lists don't go through it: a null `link_args` is an error, a missing one an
// empty list.
bool absent_or_null(Json const* value) {
    return value == nullptr || value->is_null();
}

// Stricter than the identity around it: a key beyond these three fails the whole manifest. An
// array is accepted too, its elements taken in the order of the names listed here.
Result<NativeLink> read_native_link(Json const& value) {
    auto record = TRY(base::RecordReader::open(value, {"name", "version", "library"},
                                               {.positional = base::Positional::Allowed,
                                                .description = "struct NativeLink",
                                                .unknown_keys = base::UnknownKeys::Refuse}));
    return NativeLink{TRY(record.required<std::string>("name")), TRY(record.required<std::string>("version")),
                      TRY(record.required<std::string>("library"))};
}

// Both lists are required once `slices` is present, though either may be empty. The pointers are
// tested before use because `raw` gives null for a missing key.
Result<Slices> read_slices(Json const& value) {
    auto record = TRY(base::RecordReader::open(value, {"runtime", "api"},
                                               {.positional = base::Positional::Allowed, .description = "struct Slices"}));
    auto const* runtime = record.raw("runtime");
    auto const* api = record.raw("api");
    if (runtime == nullptr) {
        return fail(record.missing("runtime"));
    }
    if (api == nullptr) {
        return fail(record.missing("api"));
    }
    return Slices{TRY(base::read_text_list(*runtime)), TRY(base::read_text_list(*api))};
}

}  // namespace

// Looks at the two format keys alone, so a manifest whose other fields have changed shape can
// still be recognised as too new or too old.
Result<std::uint32_t> read_prebuilt_format(std::string_view text) {
    auto value = TRY(base::parse_json(text));
    auto record = TRY(base::RecordReader::open(value, {"package_format", "format_version"},
                                               {.positional = base::Positional::Allowed,
                                                .description = "struct Format with 2 elements"}));
    // Both keys are read before one is chosen, so a failure in `format_version` fails the call
    // even beside a good `package_format`.
    auto package_format = TRY(record.optional<std::uint32_t>("package_format"));
    auto format_version = TRY(record.optional<std::uint32_t>("format_version"));
    // With 6 and 5 the result is 6; with only `format_version` 6 it is 6 as well; with neither it
    // is 0, which the manifest reader refuses as too old.
    return package_format.value_or(format_version.value_or(0));
}

Result<Identity> read_prebuilt_identity(std::string_view text) {
    auto value = TRY(base::parse_json(text));
    // The order of these names is also the order of a manifest written as an array, so moving one
    // changes what such an array means. For `[6, 5]` the 6 lands on `commit` and is refused as not
    // being a string.
    auto record = TRY(base::RecordReader::open(
        value,
        {"commit", "rustc", "target", "side", "link_args", "registry_lock", "registry_patches", "native_links",
         "facade_crates", "game_features", "slices"},
        {.positional = base::Positional::Allowed, .description = "struct Identity"}));
    Identity identity;
    identity.commit = TRY(record.required<std::string>("commit"));
    identity.rustc = TRY(record.required<std::string>("rustc"));
    identity.target = TRY(record.required<std::string>("target"));
    identity.side = TRY(record.required<std::string>("side"));
    identity.link_args = TRY(base::text_list_or_empty(record, "link_args"));
    identity.registry_lock = TRY(record.optional<std::string>("registry_lock"));
    // No value and an empty map stay distinct: a missing or null key leaves the optional unset,
    // while `{}` sets it to a map without entries.
    if (auto const* patches = record.raw("registry_patches"); !absent_or_null(patches)) {
        std::map<std::string, Json> kept;
        // Has to come before the loop, since `key()` on an iterator throws for anything but an
        // object.
        if (!patches->is_object()) {
            return fail("invalid type: {}, expected a map", base::kind_of(*patches));
        }
        // The entries move from file order into a sorted map, so `{"z":1,"a":[2]}` is kept with
        // `a` first.
        for (auto it = patches->begin(); it != patches->end(); ++it) {
            if (!kept.emplace(it.key(), it.value()).second) {
                return fail("duplicate field `{}`", it.key());
            }
        }
        identity.registry_patches = std::move(kept);
    }
    if (auto const* links = record.raw("native_links"); !absent_or_null(links)) {
        if (!links->is_array()) {
            return fail("invalid type: {}, expected a sequence", base::kind_of(*links));
        }
        // Set before the loop so that an empty array gives a present, empty list rather than none.
        identity.native_links.emplace();
        for (auto const& link : *links) {
            identity.native_links->push_back(TRY(read_native_link(link)));
        }
    }
    auto facades = TRY(base::text_list_or_empty(record, "facade_crates"));
    // The set drops repeats and sorts: `["b","a","b"]` becomes `a`, `b`.
    identity.facade_crates = std::set<std::string>(facades.begin(), facades.end());
    identity.game_features = TRY(base::text_list_or_empty(record, "game_features"));
    if (auto const* slices = record.raw("slices"); !absent_or_null(slices)) {
        identity.slices = TRY(read_slices(*slices));
    }
    return identity;
}

Result<Identity> read_prebuilt_manifest(fs::path const& folder) {
    fs::path path = folder / "varneth-prebuilt.json";
    auto text = TRY(base::read_whole_file(path));
    // The format and the identity are both parsed from the one text read above, so a file replaced
    // in between can't pass the check with one content and be used with another.
    auto format = read_prebuilt_format(text);
    if (!format) {
        return fail("{}: {}", path.string(), format.error());
    }
    std::string version = std::to_string(*format);
    std::string ours = std::to_string(k_prebuilt_format);
    // The two mismatches are told apart because the player's remedy differs: a higher number calls
    // for a newer launcher, a lower one for a newer SDK.
    if (*format > k_prebuilt_format) {
        return fail(i18n::tr_with("SDK format {version} is newer than this launcher's supported format {format}; "
                                  "update the launcher",
                                  {{"version", version}, {"format", ours}}));
    }
    if (*format < k_prebuilt_format) {
        return fail(i18n::tr_with("SDK format {version} is too old; install a newer SDK (format {format})",
                                  {{"version", version}, {"format", ours}}));
    }
    // Reached only when the format equals `k_prebuilt_format`.
    auto identity = read_prebuilt_identity(text);
    if (!identity) {
        return fail("{}: {}", path.string(), identity.error());
    }
    return identity;
}

Result<void> write_identity_files(fs::path const& library, std::string_view prefix, std::string_view mod,
                                  std::string_view third, LibraryKind kind) {
    // A path such as `out/` or an empty one has no file name, so there would be nothing to record
    // or to name the identity file after.
    if (library.filename().empty()) {
        return fail("invalid library path");
    }
    // The ordered JSON type keeps the keys in this order in the written text. The file name is
    // converted first because `dump` throws on invalid UTF-8, and a Linux file name may hold any
    // bytes.
    Json record{{"file", base::utf8_lossy(library.filename().string())},
                {"sha256", ""},
                {"kind", kind == LibraryKind::Patch ? "patch" : "mod"},
                {"mod", mod},
                {"identity", fmt::format("{} {} {} 1.99.1", prefix, mod, third)}};
    // Through a temporary sibling, so a build stopped mid-write never leaves half a
    // record that the install would refuse. Not flushed: the library beside it, which
    // the compiler wrote, isn't either, and the build makes both again.
    return base::write_file_atomic(identity_file_of(library), record.dump(),
                                   {.sync_file = base::SyncFile::No,
                                    .sync_folder = base::SyncFolder::No,
                                    .failure_text = FailureText::ReasonOnly});
}

}  // namespace varneth::native_mods
