/*
 * Turns the staging lists into JSON text and reads two of them, the function list and the loop
 * list, back into values. Writing relies on an ordered JSON type, so members appear in the order
 * the code adds them and equal lists give equal bytes. The function list is put together from text
 * pieces, its two big maps being rendered in chunks on worker threads, while the smaller lists go
 * through one JSON tree. Reading parses the text, checks the build-data schema and then opens
 * record after record; the first failure is returned at once through TRY and no partial list comes
 * back.
 */
#include "mod_api_gen/source/function_lists.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "game_discovery/build_data_schema.hpp"
#include "base/json_record.hpp"
#include "mod_api_gen/work_threads.hpp"

namespace varneth::mod_api_gen {

using Json = nlohmann::ordered_json;

namespace {

// The common head of the lists. The order of the assignments is the order in the output, so
// callers add their own members afterwards.
Json build_json(std::uint32_t schema, BuildStamp const& build) {
    Json out = Json::object();
    out["schema"] = schema;
    out["build"] = Json::object({{"commit", build.commit}});
    return out;
}

std::string finish(Json const& value, int indent) {
    // Texts come from parsed source and are UTF-8; a stray byte would still be
    // written rather than end the staging.
    return value.dump(indent, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Adds a member the object can't hold yet, the keys coming from a map: without the
// look-up an ordered object makes on every insert, which over thousands of functions
// costs more than the rest of the writing.
void append_member(Json& object, std::string const& key, Json value) {
    // The object must already be a JSON object: get_ref throws on any other kind, a default-made
    // null included, which is why callers start from `Json::object()`.
    auto& members = object.get_ref<Json::object_t&>();
    // Calls the vector underneath the ordered map directly. A key added twice would be written
    // twice, so this fits only keys known to be distinct.
    members.Json::object_t::Container::emplace_back(key, std::move(value));
}

// The position of a word is its meaning for read_refused: 0 is NotReplaceable, 1 is
// TargetAmbiguous. Reordering them would swap the codes on reading.
constexpr std::array<std::string_view, 2> k_refusal_words{"E_MIXIN_NOT_REPLACEABLE", "E_MIXIN_TARGET_AMBIGUOUS"};

// An indent of -1 puts everything on one line without blanks, and the `false` keeps non-ASCII
// characters as they are. Unlike `finish` it adds no line feed, since its results are pieces of a
// larger text.
std::string compact_text(Json const& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The compact text of an object with one member per map entry, in map order: the bytes
// `finish(.., -1)` writes for it (members joined by ',', each key a JSON string, ':',
// its value), made a few thousand members at a time on a few threads.
template <class Map, class Value>
std::string object_text(Map const& map, Value const& value_of) {
    // Map iterators can't jump ahead, so one walk first notes where each chunk begins and the
    // workers start from there. With 2500 entries the starts are members 0, 1024 and 2048, and the
    // last chunk holds 452.
    constexpr std::size_t k_chunk = 1024;
    std::vector<typename Map::const_iterator> starts;
    std::size_t index = 0;
    for (auto it = map.begin(); it != map.end(); ++it, ++index) {
        if (index % k_chunk == 0) {
            starts.push_back(it);
        }
    }
    // Sized before the work begins, so no string moves while workers write. Each call touches just
    // the string of its own index and reads the map, which is why no lock is needed; `value_of`
    // runs on several threads at once and must not change shared state.
    std::vector<std::string> chunks(starts.size());
    for_each_index(starts.size(), work_threads_for(starts.size(), 1), [&](std::size_t c) {
        std::string& text = chunks[c];
        auto it = starts[c];
        for (std::size_t n = 0; n < k_chunk && it != map.end(); ++n, ++it) {
            // The comma goes before a member, not after it, and only the very first member of the
            // whole map goes without. Chunks can therefore be joined as they are, with no
            // knowledge of their neighbours.
            if (c > 0 || n > 0) {
                text += ',';
            }
            text += compact_text(Json(it->first));
            text += ':';
            text += compact_text(value_of(it->second));
        }
    });
    // Starts at 2 for the braces, so the result is allocated once. An empty map has no chunks and
    // gives `{}`.
    std::size_t size = 2;
    for (auto const& chunk : chunks) {
        size += chunk.size();
    }
    std::string out;
    out.reserve(size);
    out += '{';
    for (auto const& chunk : chunks) {
        out += chunk;
    }
    out += '}';
    return out;
}

}  // namespace

// Writes the outer object by hand around ready-made pieces. The member names and commas in the
// literals below are therefore part of the format, and read_function_list expects the same names.
std::string function_list_json(FunctionList const& list) {
    Json crates = Json::object();
    for (auto const& [name, crate] : list.crates) {
        Json modules = Json::object();
        for (auto const& [module, files] : crate.modules) {
            Json array = Json::array();
            for (auto const& file : files) {
                array.push_back(Json::object({{"path", file.path}, {"sha256", file.sha256}}));
            }
            // Appending without a look-up is sound here and for the crates below because the keys
            // come from a std::map and so can't repeat.
            append_member(modules, module, std::move(array));
        }
        append_member(crates, name, Json::object({{"library", crate.library}, {"modules", std::move(modules)}}));
    }
    // The members in the order an ordered object would hold them; the functions and
    // refusals, thousands of them, written by object_text.
    Json head = build_json(list.schema, list.build);
    // For schema 1 and commit `abc` the text begins
    // `{"schema":1,"build":{"commit":"abc"},"crates":{`. The values pass through compact_text so
    // that quotes and control characters in them are escaped.
    std::string text = "{\"schema\":" + compact_text(head["schema"]) + ",\"build\":" + compact_text(head["build"]) +
                       ",\"crates\":" + compact_text(crates) + ",\"functions\":";
    // The lambda fixes the key order of a function entry. Start and end are joined into one
    // two-element `span`, which read_function splits again.
    text += object_text(list.functions, [](Function const& function) {
        return Json::object({{"module", function.module},
                             {"file", function.file},
                             {"span", Json::array({function.start, function.end})},
                             {"signature_hash", function.signature_hash},
                             {"sha256", function.sha256}});
    });
    text += ",\"refused\":";
    text += object_text(list.refused, [](Refused const& refusal) {
        return Json::object({{"code", mixin_code_text(refusal.code)}, {"why", refusal.why}});
    });
    // An empty set is left out altogether, and the reader takes a missing member as an empty set,
    // so the list survives a round trip. The set gives the names in sorted order.
    if (!list.staged_exports.empty()) {
        text += ",\"staged_exports\":" + compact_text(Json(list.staged_exports));
    }
    return text + "}\n";
}

namespace {

// One entry of `internals.json`: the keys in their order, the optional ones only when set.
Json internal_entry_json(InternalEntry const& entry) {
    Json object = Json::object();
    object["path"] = entry.path;
    object["kind"] = entry.kind;
    // An entry without a condition gets no `cfg` key at all, rather than an empty text.
    if (!entry.cfg.empty()) {
        object["cfg"] = entry.cfg;
    }
    object["signature"] = entry.signature;
    object["hash"] = entry.hash;
    if (entry.shape_only) {
        object["shape_only"] = true;
    }
    // Tested for presence, not for content: a reason that is present but empty is still written.
    if (entry.opaque_reason) {
        object["opaque_reason"] = *entry.opaque_reason;
    }
    if (!entry.refs.empty()) {
        Json refs = Json::object();
        for (auto const& [written, full] : entry.refs) {
            // Uses the ordinary keyed insert, which searches the object first; the maps are per
            // entry, unlike the one large map that append_member is for.
            refs[written] = full;
        }
        object["refs"] = std::move(refs);
    }
    return object;
}

}  // namespace

// Keeps the entries in the order given, so a stable output needs a stable order from the caller.
// The schema is a fixed 1 here, while the function and loop lists carry their own number.
std::string internals_list_json(BuildStamp const& build, std::vector<InternalEntry> const& entries) {
    Json out = build_json(1, build);
    Json internals = Json::array();
    for (auto const& entry : entries) {
        internals.push_back(internal_entry_json(entry));
    }
    out["internals"] = std::move(internals);
    return finish(out, 2);
}

std::string points_list_json(BuildStamp const& build) {
    Json out = build_json(1, build);
    // Set explicitly to an array, because an untouched member would be absent and a default value
    // would print as null.
    out["points"] = Json::array();
    return finish(out, 2);
}

std::string loop_list_json(LoopList const& list) {
    Json out = build_json(list.schema, list.build);
    Json loops = Json::array();
    for (auto const& loop : list.loops) {
        // Loops stay in list order, and read_loop_list restores that same order.
        loops.push_back(Json::object({{"name", loop.name},
                                      {"entry", loop.entry},
                                      {"generic", loop.generic},
                                      {"slot", loop.slot},
                                      {"side", loop.side}}));
    }
    out["loops"] = std::move(loops);
    return finish(out, 2);
}

namespace {

// Carries the parsed document to the record readers, so failures can say where in the text a value
// lies. It holds a reference, so the document must outlive it; both readers below keep the two
// side by side in one scope.
struct Reading {
    base::JsonDocument const& document;
    base::RecordOptions options(std::string_view description) const {
        base::RecordOptions out;
        out.description = description;
        out.document = &document;
        return out;
    }
    // The records inside the lists may also be written as arrays of their fields in
    // order, as the generator's serializer accepts them.
    base::RecordOptions record_options(std::string_view description) const {
        // With positional records the key list handed to `open` also gives the meaning of each
        // array place: `["a.rs", "12"]` read as a ModuleFile has path `a.rs` and digest `12`.
        // Reordering such a key list changes how arrays are read.
        auto out = options(description);
        out.positional = base::Positional::Allowed;
        return out;
    }
};

// Takes the raw member, which is null when the key is missing; `top` is passed along just to word
// that failure. The stamp uses the plain options, so the array form is not enabled for it.
Result<BuildStamp> read_build(Reading const& reading, Json const* value, base::RecordReader const& top) {
    if (value == nullptr) {
        return fail(top.missing("build"));
    }
    auto build = TRY(base::RecordReader::open(*value, {"commit"}, reading.options("struct BuildStamp")));
    return BuildStamp{TRY(build.required<std::string>("commit"))};
}

// An empty array is accepted and gives an empty list. Files keep their order in the text, which is
// the walk order the index recorded.
Result<std::vector<ModuleFile>> read_module_files(Reading const& reading, Json const& value) {
    if (!value.is_array()) {
        return fail("invalid type: {}, expected a sequence{}", base::kind_of(value), reading.document.where(value));
    }
    std::vector<ModuleFile> out;
    for (auto const& element : value) {
        auto file = TRY(base::RecordReader::open(element, {"path", "sha256"}, reading.record_options("struct ModuleFile")));
        out.push_back({TRY(file.required<std::string>("path")), TRY(file.required<std::string>("sha256"))});
    }
    return out;
}

Result<CrateModules> read_crate(Reading const& reading, Json const& value) {
    auto record = TRY(base::RecordReader::open(value, {"library", "modules"}, reading.record_options("struct CrateModules")));
    CrateModules out{TRY(record.required<std::string>("library")), {}};
    // Fetched raw because its value is a map with keys of its own, not a record with fixed fields.
    // An absent `modules` is a failure, while an empty one is fine.
    Json const* modules = record.raw("modules");
    if (modules == nullptr) {
        return fail(record.missing("modules"));
    }
    for (auto const& [module, files] : TRY(base::read_map(*modules))) {
        out.modules[module] = TRY(read_module_files(reading, *files));
    }
    return out;
}

Result<Function> read_function(Reading const& reading, Json const& value) {
    auto record = TRY(base::RecordReader::open(value, {"module", "file", "span", "signature_hash", "sha256"},
                                               reading.record_options("struct Function")));
    Function out;
    out.module = TRY(record.required<std::string>("module"));
    out.file = TRY(record.required<std::string>("file"));
    // The pair fills two fields, so it is taken raw and its shape checked first; indexing below
    // relies on there being exactly two elements. `[32, 68]` gives start 32 and end 68.
    Json const* span = record.raw("span");
    if (span == nullptr) {
        return fail(record.missing("span"));
    }
    if (!span->is_array() || span->size() != 2) {
        return fail("invalid type: {}, expected a tuple of size 2{}", base::kind_of(*span), reading.document.where(*span));
    }
    out.start = TRY(base::read_value<std::uint64_t>((*span)[0]));
    out.end = TRY(base::read_value<std::uint64_t>((*span)[1]));
    out.signature_hash = TRY(record.required<std::string>("signature_hash"));
    out.sha256 = TRY(record.required<std::string>("sha256"));
    return out;
}

Result<Refused> read_refused(Reading const& reading, Json const& value) {
    auto record = TRY(base::RecordReader::open(value, {"code", "why"}, reading.record_options("struct Refused")));
    Json const* code = record.raw("code");
    if (code == nullptr) {
        return fail(record.missing("code"));
    }
    // Yields the position in k_refusal_words; an unknown word has already failed here, so anything
    // but 0 can only be 1, TargetAmbiguous.
    auto word = TRY(base::read_variant_name(*code, k_refusal_words));
    return Refused{word == 0 ? MixinCode::NotReplaceable : MixinCode::TargetAmbiguous,
                   TRY(record.required<std::string>("why"))};
}

Result<PublishedLoop> read_loop(Reading const& reading, Json const& value) {
    auto record = TRY(base::RecordReader::open(value, {"name", "entry", "generic", "slot", "side"},
                                               reading.record_options("struct PublishedLoop")));
    PublishedLoop out;
    out.name = TRY(record.required<std::string>("name"));
    out.entry = TRY(record.required<std::string>("entry"));
    out.generic = TRY(record.required<std::string>("generic"));
    out.slot = TRY(record.required<std::string>("slot"));
    out.side = TRY(record.required<std::string>("side"));
    return out;
}

template <class Read>
Result<void> read_each_entry(Json const* map, Read read) {
    // A null map counts as having no entries. read_function_list has refused missing maps before
    // it gets here.
    if (map == nullptr) {
        return {};
    }
    for (auto const& [key, value] : TRY(base::read_map(*map))) {
        // The first entry that can't be read ends the walk, and its failure goes to the caller.
        TRY(read(key, *value));
    }
    return {};
}

}  // namespace

Result<FunctionList> read_function_list(std::string_view text) {
    auto document = TRY(base::JsonDocument::parse(text));
    // Comes before any record is opened, so a text of another schema is refused for its schema and
    // not for some field that differs in it.
    TRY(game_discovery::check_build_data_schema("functions.json", document));
    Reading reading{document};
    auto top = TRY(base::RecordReader::open(
        document.root(), {"schema", "build", "crates", "functions", "refused", "staged_exports"},
        reading.options("struct FunctionList")));
    FunctionList out;
    out.schema = TRY(top.required<std::uint32_t>("schema"));
    out.build = TRY(read_build(reading, top.raw("build"), top));
    // Looks for the three maps before reading into any of them, so a missing `refused` is reported
    // ahead of a faulty entry in `crates`.
    for (std::string_view key : {"crates", "functions", "refused"}) {
        if (top.raw(key) == nullptr) {
            return fail(top.missing(key));
        }
    }
    // The lambda names its return type because TRY returns from the lambda, not from the function
    // around it; read_each_entry then passes the failure on.
    TRY(read_each_entry(top.raw("crates"), [&](std::string const& key, Json const& value) -> Result<void> {
        out.crates[key] = TRY(read_crate(reading, value));
        return {};
    }));
    TRY(read_each_entry(top.raw("functions"), [&](std::string const& key, Json const& value) -> Result<void> {
        out.functions[key] = TRY(read_function(reading, value));
        return {};
    }));
    TRY(read_each_entry(top.raw("refused"), [&](std::string const& key, Json const& value) -> Result<void> {
        out.refused[key] = TRY(read_refused(reading, value));
        return {};
    }));
    // Optional on reading: both a missing member and an explicit null leave the set empty.
    if (Json const* exports = top.raw("staged_exports"); exports != nullptr && !exports->is_null()) {
        if (!exports->is_array()) {
            return fail("invalid type: {}, expected a sequence{}", base::kind_of(*exports), document.where(*exports));
        }
        for (auto const& element : *exports) {
            // Names land in a set, so repeats fold into one and the order in the text is lost.
            out.staged_exports.insert(TRY(base::read_value<std::string>(element)));
        }
    }
    return out;
}

// Follows the same steps as read_function_list: parse, schema check, head, then the entries.
// `loops` has to be present and an array, though it may be empty.
Result<LoopList> read_loop_list(std::string_view text) {
    auto document = TRY(base::JsonDocument::parse(text));
    TRY(game_discovery::check_build_data_schema("loops.json", document));
    Reading reading{document};
    auto top = TRY(base::RecordReader::open(document.root(), {"schema", "build", "loops"},
                                            reading.options("struct LoopList")));
    LoopList out;
    out.schema = TRY(top.required<std::uint32_t>("schema"));
    out.build = TRY(read_build(reading, top.raw("build"), top));
    Json const* loops = top.raw("loops");
    if (loops == nullptr) {
        return fail(top.missing("loops"));
    }
    if (!loops->is_array()) {
        return fail("invalid type: {}, expected a sequence{}", base::kind_of(*loops), document.where(*loops));
    }
    for (auto const& element : *loops) {
        out.loops.push_back(TRY(read_loop(reading, element)));
    }
    return out;
}

}  // namespace varneth::mod_api_gen
