/*
 * Turns the bytes of layouts.json and internals.json into plain structs, failing with a message at
 * the first fault. Layouts are handled in two passes: the JSON is first copied into nested maps,
 * then each fingerprint's spelling is checked. For internals, the loader reads the text through a
 * cap, checks that it is UTF-8, looks at the schema number alone, and only then has the whole text
 * parsed again for its records. The file readers wrap the text readers, and nothing is shared
 * between calls.
 */
#include "mod_package/build_data.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"

namespace varneth::mod_package {

namespace {

using Json = nlohmann::ordered_json;

// Sixteen characters exactly, and capitals fail: "0123456789abcdef" passes, "0123456789ABCDEF"
// does not.
bool is_fingerprint(std::string const& text) {
    return text.size() == 16 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Accepts an object or an array. The reads follow the order of the name list given to open, which
// is also the order of an array's elements, so keep the two in step.
Result<ListedInternal> read_listed_internal(Json const& value) {
    auto record = TRY(base::RecordReader::open(value, {"path", "kind", "cfg", "signature", "hash", "shape_only"},
                                               {.positional = base::Positional::Allowed,
                                                .description = "struct ListedInternal"}));
    ListedInternal item;
    item.path = TRY(record.required<std::string>("path"));
    item.kind = TRY(record.required<std::string>("kind"));
    if (value.is_array()) {
        // By position `cfg` stands among the needed values.
        item.cfg = TRY(record.required<std::string>("cfg"));
    } else {
        // An object may leave `cfg` out. It then becomes the empty string, which means the item
        // has no condition.
        item.cfg = TRY(record.optional<std::string>("cfg")).value_or("");
    }
    item.signature = TRY(record.required<std::string>("signature"));
    item.hash = TRY(record.required<std::string>("hash"));
    item.shape_only = TRY(record.optional<bool>("shape_only")).value_or(false);
    return item;
}

}  // namespace

Result<Layouts> read_layouts(std::string_view bytes) {
    if (bytes.size() > k_layouts_limit) {
        return fail("layouts.json: exceeds 1 MiB");
    }
    // A repeated key is not a fault here: the later value replaces the earlier one.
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
        // Made before the types are read, so a library with no types still gets an entry: {"lib":
        // {}} gives one library with an empty map.
        auto& inner = layouts[library];
        for (auto const& [type, fingerprint] : *entries) {
            auto text = base::read_value<std::string>(*fingerprint);
            if (!text) {
                return fail("layouts.json is malformed: {}", text.error());
            }
            // Stored unchecked for now. A value of the wrong type anywhere is therefore reported
            // as malformed before any bad fingerprint is.
            inner[type] = std::move(*text);
        }
    }
    // In name order, so the first fault reported is the same whatever the file's order.
    for (auto const& [library, types] : layouts) {
        for (auto const& [type, fingerprint] : types) {
            if (!is_fingerprint(fingerprint)) {
                return fail("layouts.json: {} type {}: expected 16 lowercase hex digits", library, type);
            }
        }
    }
    return layouts;
}

Result<Layouts> read_layouts_file(std::filesystem::path const& path) {
    // The extra byte lets a file of 1048577 bytes through to read_layouts, whose own size check
    // then refuses it with the usual message.
    auto bytes = base::read_whole_file(path, k_layouts_limit + 1);
    if (!bytes) {
        return fail("layouts.json: {}", bytes.error());
    }
    return read_layouts(*bytes);
}

Result<std::optional<std::uint64_t>> read_internals_schema(std::string_view json_text) {
    auto top = TRY(base::parse_json(json_text));
    auto record = TRY(base::RecordReader::open(top, {"schema"}, {.description = "struct Header"}));
    return record.optional<std::uint64_t>("schema");
}

Result<InternalsFile> read_internals_file(std::string_view json_text) {
    // Both copies of a repeated key must survive parsing, or the loop below could not see the
    // second one and report it.
    auto top = TRY(base::parse_json(json_text, {.duplicate_keys = base::DuplicateKeys::Keep}));
    if (!top.is_object()) {
        return fail("invalid type: {}, expected struct WithBuild", base::kind_of(top));
    }
    Json const* build = nullptr;
    Json const* list = nullptr;
    for (auto const& [key, value] : top.items()) {
        // Pairs each wanted name with the pointer it fills. Keys that match neither name are
        // passed over.
        for (auto [name, slot] : {std::pair{"build", &build}, std::pair{"internals", &list}}) {
            if (key != name) {
                continue;
            }
            // A filled slot means the key came before, whatever its value was, even null.
            if (*slot != nullptr) {
                return fail("duplicate field `{}`", name);
            }
            *slot = &value;
        }
    }
    // `build` is checked in full before `internals` is missed, so a file lacking both reports
    // `build`.
    if (build == nullptr) {
        return fail("missing field `build`");
    }
    InternalsFile file;
    auto build_record = TRY(base::RecordReader::open(*build, {"commit"}, {.description = "struct Build"}));
    file.build_commit = TRY(build_record.required<std::string>("commit"));
    if (list == nullptr) {
        return fail("missing field `internals`");
    }
    if (!list->is_array()) {
        return fail("invalid type: {}, expected a sequence", base::kind_of(*list));
    }
    for (auto const& element : *list) {
        file.internals.push_back(TRY(read_listed_internal(element)));
    }
    return file;
}

Result<InternalsFile> load_internals_file(std::filesystem::path const& path) {
    auto text = TRY(base::read_whole_file(path, base::k_record_file_limit));
    auto prefixed = [&](std::string const& why) { return fail("{}: {}", path.string(), why); };
    if (!base::is_valid_utf8(text)) {
        return prefixed("stream did not contain valid UTF-8");
    }
    // Read before the records, so a file of another schema gets the message about its schema and
    // not one about some field that differs.
    auto schema = read_internals_schema(text);
    if (!schema) {
        return prefixed("internals.json: " + schema.error());
    }
    // Three levels: `schema` is false when reading failed, `*schema` is empty when the number is
    // absent or null, and `**schema` is the number itself.
    if (!*schema) {
        return prefixed("internals.json has no build-data schema; it was written by an older game build. Fetch this "
                        "build's SDK again");
    }
    if (**schema != 1) {
        return prefixed(fmt::format("internals.json has build-data schema {}; this program reads schema 1. Use the "
                                    "tool and launcher made for that game build",
                                    **schema));
    }
    auto file = read_internals_file(text);
    if (!file) {
        return prefixed("internals.json: " + file.error());
    }
    return file;
}

}  // namespace varneth::mod_package
