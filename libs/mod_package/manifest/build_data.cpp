/*
 * Turns the text of two JSON files into typed values and finds the listed entry that a mod's
 * declared internal stands for. For internals, control runs from the file through UTF-8, JSON and
 * schema checks to the list, each layer handing up the first fault it meets as text. Layouts are
 * collected into nested maps first and their fingerprints checked afterwards. Resolving does no
 * parsing: it searches a list the caller already holds and answers with a pointer into it, so that
 * list must outlive the answer.
 */
#include "mod_package/manifest/build_data.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "base/files.hpp"
#include "game_discovery/build_data_schema.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "mod_package/manifest/manifest.hpp"

namespace varneth::mod_package::manifest {

namespace {

using Json = nlohmann::ordered_json;

// The length test comes first, so an empty text fails without a look at its characters.
// "00ff00ff00ff00ff" passes; the same digits in upper case do not.
bool is_fingerprint(std::string const& text) {
    return text.size() == 16 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Accepts an object or a plain array, whose values are taken in the order of the names given to
// `open`. Fields are read in that order too, which settles the fault reported when several are
// wrong.
Result<ListedInternal> read_listed_internal(Json const& value, base::JsonDocument const& document) {
    auto record = TRY(base::RecordReader::open(value, {"path", "kind", "cfg", "signature", "hash", "shape_only"},
                                               {.positional = base::Positional::Allowed,
                                                .description = "struct ListedInternal",
                                                .document = &document}));
    ListedInternal item;
    item.path = TRY(record.required<std::string>("path"));
    item.kind = TRY(record.required<std::string>("kind"));
    // Absent, `cfg` is empty; by position it stands among the needed values. Null is
    // no text: build tools write the empty text for "always".
    if (value.is_array() || record.raw("cfg")) {
        item.cfg = TRY(record.required<std::string>("cfg"));
    }
    item.signature = TRY(record.required<std::string>("signature"));
    item.hash = TRY(record.required<std::string>("hash"));
    // Optional in both forms: with no such value the flag keeps its default, false.
    if (record.raw("shape_only")) {
        item.shape_only = TRY(record.required<bool>("shape_only"));
    }
    return item;
}

}  // namespace

Result<Layouts> read_layouts(std::string_view bytes) {
    // Checked before parsing, so oversized input costs no parse. Exactly 1048576 bytes still pass.
    if (bytes.size() > k_layouts_limit) {
        return fail("layouts.json: exceeds 1 MiB");
    }
    auto top = base::parse_json(bytes, {.duplicate_keys = base::DuplicateKeys::LastWins});
    if (!top) {
        return fail("layouts.json is malformed: {}", top.error());
    }
    auto libraries = base::read_map(*top);
    if (!libraries) {
        return fail("layouts.json is malformed: {}", libraries.error());
    }
    Layouts layouts;
    for (auto const& [library, types] : *libraries) {
        auto entries = base::read_map(*types);
        if (!entries) {
            return fail("layouts.json is malformed: {}", entries.error());
        }
        // Indexing creates the library's entry even when it lists no types, so an empty object
        // stays in the result as an empty map.
        auto& inner = layouts[library];
        for (auto const& [type, fingerprint] : *entries) {
            auto text = base::read_value<std::string>(*fingerprint);
            if (!text) {
                return fail("layouts.json is malformed: {}", text.error());
            }
            inner[type] = std::move(*text);
        }
    }
    // In name order, so the first fault reported is the same whatever the file's order.
    for (auto const& [library, types] : layouts) {
        // Runs after everything is read, so a non-string value in the last library is reported
        // ahead of a badly formed fingerprint in the first.
        for (auto const& [type, fingerprint] : types) {
            if (!is_fingerprint(fingerprint)) {
                return fail("layouts.json: {} type {}: expected 16 lowercase hex digits", library, type);
            }
        }
    }
    return layouts;
}

Result<Layouts> read_layouts_file(std::filesystem::path const& path) {
    // The extra byte leaves room for 1048577 bytes, the smallest size that `read_layouts` refuses
    // with its own message.
    auto bytes = base::read_whole_file(path, k_layouts_limit + 1);
    if (!bytes) {
        return fail("layouts.json: {}", bytes.error());
    }
    return read_layouts(*bytes);
}

namespace {

// The `internals` entry among the top object's entries, read once `build` was found:
// given once, a list of listed internals. Every other entry stays as it is.
Result<ListedInternals> read_internals(Json const& top, base::JsonDocument const& document) {
    // Entries in file order: the first `internals` is read whole, so its own faults come
    // before a second one's duplicate.
    std::optional<ListedInternals> internals;
    // `key()` works on object iterators only; the caller has opened `top` as a record before this.
    for (auto entry = top.begin(); entry != top.end(); ++entry) {
        if (entry.key() != "internals") {
            continue;
        }
        // Tests whether a list was given, not whether it has items: a single `[]` is a valid empty
        // result, and a second `[]` is a duplicate.
        if (internals) {
            return fail("duplicate field `internals`{}", document.where(*entry, base::JsonPlace::Key));
        }
        if (!entry->is_array()) {
            return fail("invalid type: {}, expected a sequence{}", base::kind_of(*entry), document.where(*entry));
        }
        ListedInternals list;
        for (auto const& element : *entry) {
            auto item = read_listed_internal(element, document);
            if (!item) {
                return fail(item.error());
            }
            list.push_back(std::move(*item));
        }
        internals = std::move(list);
    }
    if (!internals) {
        return fail("missing field `internals`{}", document.where(top, base::JsonPlace::End));
    }
    // Without the move the whole list would be copied, as a dereferenced optional is not moved
    // implicitly.
    return std::move(*internals);
}

// The second pass over the top object: `build` with its `commit`, and only then the
// `internals` list.
Result<ListedInternals> read_internals_file(base::JsonDocument const& document) {
    auto top = TRY(base::RecordReader::open(document.root(), {"build"},
                                            {.description = "struct InternalsFile", .document = &document}));
    auto const* build = top.raw("build");
    if (!build) {
        return fail(top.missing("build"));
    }
    auto build_record = TRY(base::RecordReader::open(*build, {"commit"},
                                                     {.description = "struct Build", .document = &document}));
    // The value is dropped, but a missing or non-string `commit` ends the read before the list is
    // looked at.
    TRY(build_record.required<std::string>("commit"));
    return read_internals(document.root(), document);
}

}  // namespace

Result<ListedInternals> parse_internals(std::string_view json_text) {
    auto document = base::JsonDocument::parse(json_text);
    if (!document) {
        return fail("internals.json: {}", document.error());
    }
    // Runs before any field is read, so a schema fault comes ahead of a missing `build`. The file
    // name goes in as an argument because this error is passed on without the prefix added to the
    // others.
    TRY(game_discovery::check_build_data_schema("internals.json", *document));
    auto internals = read_internals_file(*document);
    if (!internals) {
        return fail("internals.json: {}", internals.error());
    }
    return internals;
}

Result<ListedInternals> load_internals(std::filesystem::path const& path) {
    // Its failures name the path already.
    auto text = TRY(base::read_whole_file(path, base::k_record_file_limit));
    if (!base::is_valid_utf8(text)) {
        return fail("{}: stream did not contain valid UTF-8", path.string());
    }
    auto internals = parse_internals(text);
    if (!internals) {
        // The inner message keeps its own prefix, giving for example "data/x.json: internals.json:
        // missing field `internals`...".
        return fail("{}: {}", path.string(), internals.error());
    }
    return internals;
}

Result<ListedInternal const*, InternalFailure> resolve_listed_internal(ListedInternals const& listed,
                                                                       std::string_view mod,
                                                                       Internal const& declared) {
    auto failure = [&](InternalFailureKind kind) {
        return tl::unexpected(InternalFailure{kind, std::string(mod), declared.path, {}, {}});
    };
    auto declarable = [&](ListedInternal const& entry) { return entry.path == declared.path && !entry.shape_only; };
    // Without a declared kind the path must have one kind among its declarable entries. Gated
    // entries count here: an unconditional "fn" beside a conditional "struct" is ambiguous.
    // Shape-only entries do not.
    if (!declared.kind) {
        std::set<std::string> kinds;
        for (auto const& entry : listed) {
            if (declarable(entry)) {
                kinds.insert(entry.kind);
            }
        }
        if (kinds.size() > 1) {
            auto ambiguous = failure(InternalFailureKind::Ambiguous);
            ambiguous.value().kinds.assign(kinds.begin(), kinds.end());
            return ambiguous;
        }
    }
    bool passed_over_gated = false;
    for (auto const& entry : listed) {
        if (!declarable(entry) || (declared.kind && entry.kind != *declared.kind)) {
            continue;
        }
        // Skipped before the hash is compared, so a gated entry with another hash never yields
        // `Changed`. The search goes on, as a later unconditional entry may still match.
        if (!entry.cfg.empty()) {
            passed_over_gated = true;
            continue;
        }
        // The first unconditional match decides. With a declared hash "b" and entries hashed "a"
        // then "b", the result is `Changed` with the first one's signature.
        if (declared.hash && *declared.hash != entry.hash) {
            auto changed = failure(InternalFailureKind::Changed);
            changed.value().signature = entry.signature;
            return changed;
        }
        // `entry` must stay a reference, since a copy would leave this pointer dangling. Changing
        // or destroying `listed` may invalidate it.
        return &entry;
    }
    // Entries of another kind do not set the flag: a declared "fn" whose path is listed only as a
    // gated "struct" is `Missing`, not `Gated`.
    return failure(passed_over_gated ? InternalFailureKind::Gated : InternalFailureKind::Missing);
}

}  // namespace varneth::mod_package::manifest
