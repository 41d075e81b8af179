/*
 * Turns the JSON of the Rust build tool and the registry build's compiler plan into typed records,
 * and writes the plan back. Each public reader of a text parses it once, opens the value as a
 * record with its field names, and hands nested values to readers of their own. The first error
 * ends the read, so a caller gets a whole record or none. A message file goes line by line through
 * parse_cargo_event, and read_build_messages sorts the events it keeps into lists. The plan is
 * both read and written, so its two sides have to agree on names and on what may be null.
 */
#include "content/native_mods/build_tool_records.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/pipe_read.hpp"
#include "base/record_fields.hpp"

namespace varneth::native_mods {

namespace {

using Json = nlohmann::ordered_json;
using base::RecordReader;

// Declared ahead because a span holds an expansion and an expansion holds a span: the two readers
// call each other, one pair of calls for each level of nesting.
Result<Span> read_span(Json const& value);

// A list of records read one by one.
template <typename T>
Result<std::vector<T>> read_records(Json const& value, Result<T> (*read)(Json const&)) {
    // An empty list is fine and gives an empty vector, but null is no list, so a required list
    // given as null fails here.
    if (!value.is_array()) {
        return fail("invalid type: {}, expected a sequence", base::kind_of(value));
    }
    std::vector<T> records;
    for (auto const& item : value) {
        // One bad item fails the whole list; a shortened list is never returned.
        records.push_back(TRY(read(item)));
    }
    return records;
}

// Positional::Allowed lets a record also come as a list of its values: [{"file_name":"b.rs"}]
// reads like {"span":{"file_name":"b.rs"}}. The names passed to open are therefore in a meaningful
// order, here and in the other readers, and reordering them changes what the list form means.
Result<Expansion> read_expansion_value(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"span"},
                                         {.positional = base::Positional::Allowed, .description = "struct Expansion"}));
    return Expansion{TRY(read_span(*TRY(base::required_raw(reader, "span"))))};
}

Result<Span> read_span(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"file_name", "expansion"},
                                         {.positional = base::Positional::Allowed, .description = "struct Span"}));
    Span span;
    span.file_name = TRY(reader.required<std::string>("file_name"));
    // A span without an expansion keeps a null pointer, and that is where the recursion ends.
    if (auto const* expansion = base::optional_raw(reader, "expansion")) {
        span.expansion = std::make_unique<Expansion>(TRY(read_expansion_value(*expansion)));
    }
    return span;
}

// Level, message and spans are required, the spans even when the list is empty; code and rendered
// may be missing.
Result<Diagnostic> read_diagnostic(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"level", "message", "code", "spans", "rendered"},
                                         {.positional = base::Positional::Allowed, .description = "struct Diagnostic"}));
    Diagnostic diagnostic;
    diagnostic.level = TRY(reader.required<std::string>("level"));
    diagnostic.message = TRY(reader.required<std::string>("message"));
    if (auto const* code = base::optional_raw(reader, "code")) {
        // The code is a record of its own with a field of the same name:
        // "code":{"code":"deprecated"} gives "deprecated".
        auto code_reader = TRY(RecordReader::open(*code, {"code"},
                                                  {.positional = base::Positional::Allowed, .description = "struct Code"}));
        diagnostic.code = Code{TRY(code_reader.required<std::string>("code"))};
    }
    diagnostic.spans = TRY(read_records(*TRY(base::required_raw(reader, "spans")), read_span));
    diagnostic.rendered = TRY(reader.optional<std::string>("rendered"));
    return diagnostic;
}

// Checks that the value is a list of texts first and only then makes paths of them; the file
// system is not asked whether they exist.
Result<std::vector<std::filesystem::path>> path_list(Json const& value) {
    auto texts = TRY(base::read_text_list(value));
    return std::vector<std::filesystem::path>(texts.begin(), texts.end());
}

}  // namespace

// Reads every line into the same record whatever its reason, unlike parse_cargo_event. A line such
// as {"reason":"build-finished","success":true} leaves the message and the manifest path unset.
Result<CargoMessage> read_cargo_message(std::string_view line) {
    auto value = TRY(base::parse_json(line));
    auto reader = TRY(RecordReader::open(value, {"reason", "message", "manifest_path"},
                                         {.positional = base::Positional::Allowed, .description = "struct CargoMessage"}));
    CargoMessage message;
    message.reason = TRY(reader.required<std::string>("reason"));
    if (auto const* diagnostic = base::optional_raw(reader, "message")) {
        message.message = TRY(read_diagnostic(*diagnostic));
    }
    if (auto path = TRY(reader.optional<std::string>("manifest_path"))) {
        message.manifest_path = std::filesystem::path(*path);
    }
    return message;
}

// Splits the line into its tag and the remaining values, then opens the rest as the record the tag
// names. {"reason":"compiler-message","message":{}} and ["compiler-message",{}] both end at the
// same reader, the first with its field by name, the second by position.
Result<CargoEvent> parse_cargo_event(std::string_view line) {
    auto value = TRY(base::parse_json(line));
    // Points into `value` instead of copying, so `value` has to stay alive and unchanged until the
    // text is read from the tag.
    Json const* tag = nullptr;
    // Starts as an object because the object branch fills it through a reference to its object
    // storage; the list branch replaces it with an array.
    Json rest = Json::object();
    if (value.is_array()) {
        if (value.empty()) {
            return fail("missing field `reason`");
        }
        tag = &value.front();
        // The array form holds the kind's own values after the tag, in field order.
        rest = Json::array();
        for (std::size_t i = 1; i < value.size(); ++i) {
            rest.push_back(value[i]);
        }
    } else if (value.is_object()) {
        // The reader keeps a key given twice as two entries; they go on as two, so the
        // kind's record refuses a field given twice instead of one hiding the other.
        auto& held = static_cast<Json::object_t::Container&>(rest.get_ref<Json::object_t&>());
        // The tag may stand at any place among the keys, so all entries are set aside before the
        // kind is known.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "reason") {
                // A tag already found means a second "reason", which is refused even when both
                // hold the same text.
                if (tag != nullptr) {
                    return fail("duplicate field `reason`");
                }
                tag = &it.value();
            } else {
                // Appends to the vector beneath the ordered map. The map's own emplace looks the
                // key up first and would drop the second of two equal keys.
                held.emplace_back(it.key(), it.value());
            }
        }
        if (tag == nullptr) {
            return fail("missing field `reason`");
        }
    } else {
        return fail("invalid type: {}, expected an internally tagged enum CargoEvent", base::kind_of(value));
    }
    // A tag that is no text, as in {"reason":3}, is an error and not an event of an unknown kind.
    auto reason = TRY(base::read_value<std::string>(*tag));
    // The kinds are compared exactly: "Compiler-Message" matches none of them and ends as Other.
    if (reason == "build-script-executed") {
        auto reader = TRY(RecordReader::open(rest, {"package_id", "linked_paths"},
                                             {.positional = base::Positional::Allowed}));
        return CargoEvent{BuildScriptExecuted{TRY(reader.required<std::string>("package_id")),
                                              TRY(base::read_text_list(*TRY(base::required_raw(reader, "linked_paths"))))}};
    }
    if (reason == "compiler-artifact") {
        auto reader = TRY(RecordReader::open(rest, {"package_id", "filenames", "target"},
                                             {.positional = base::Positional::Allowed}));
        // Braced values are evaluated from left to right, so a line lacking both fields reports
        // package_id first. The kinds start empty and are filled once `target` has been opened.
        CompilerArtifact artifact{TRY(reader.required<std::string>("package_id")),
                                  TRY(path_list(*TRY(base::required_raw(reader, "filenames")))), {}};
        // Only the kinds are taken from the target; read_build_messages tells proc-macros by them.
        auto target = TRY(RecordReader::open(*TRY(base::required_raw(reader, "target")), {"kind"},
                                             {.positional = base::Positional::Allowed, .description = "struct Target"}));
        artifact.target_kinds = TRY(base::read_text_list(*TRY(base::required_raw(target, "kind"))));
        return CargoEvent{std::move(artifact)};
    }
    if (reason == "compiler-message") {
        auto reader = TRY(RecordReader::open(rest, {"message"}, {.positional = base::Positional::Allowed}));
        // Opened with `rendered` alone and not through read_diagnostic, so a message without level
        // or spans is accepted here. In the list form the first value is the rendered text.
        auto message = TRY(RecordReader::open(*TRY(base::required_raw(reader, "message")), {"rendered"},
                                              {.positional = base::Positional::Allowed, .description = "struct Diagnostic"}));
        return CargoEvent{CompilerMessage{TRY(message.optional<std::string>("rendered"))}};
    }
    // The rest of such a line is not checked, so a kind this reader has no use for can't fail the
    // build's messages through its fields.
    return CargoEvent{Other{}};
}

Result<BuildMessages> read_build_messages(std::filesystem::path const& file) {
    BuildMessages kept;
    auto keep = [&](std::string_view line) -> Result<void> {
        // Taken off before the test for an empty line, so a line holding nothing but a carriage
        // return counts as empty too.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            return {};
        }
        auto event = parse_cargo_event(line);
        if (!event) {
            // Only an error in a line's content gets this prefix; one from opening the file is
            // passed on without it.
            return fail("Cargo build messages: {}", event.error());
        }
        if (auto* script = std::get_if<BuildScriptExecuted>(&*event)) {
            kept.build_scripts.push_back(std::move(*script));
        } else if (auto* artifact = std::get_if<CompilerArtifact>(&*event)) {
            // One "proc-macro" among the kinds is enough to leave the artifact out: the compiler
            // loads such a library while it compiles, and programs don't link it.
            if (std::find(artifact->target_kinds.begin(), artifact->target_kinds.end(), "proc-macro") ==
                artifact->target_kinds.end()) {
                kept.artifacts.push_back(std::move(*artifact));
            }
        } else if (auto* message = std::get_if<CompilerMessage>(&*event); message && message->rendered) {
            // A message whose rendered text is missing or null adds nothing, rather than an empty
            // entry.
            kept.rendered_messages.push_back(std::move(*message->rendered));
        }
        return {};
    };
    // A build's messages run to many MiB: they are taken a line at a time.
    auto fd = TRY(base::open_regular_file(file));
    TRY(base::read_lines(fd.get(), keep));
    return kept;
}

// The document itself is the expansion, so it needs a `span` at its top level; "{}" fails.
Result<std::unique_ptr<Expansion>> read_expansion(std::string_view text) {
    auto document = TRY(base::parse_json(text));
    return std::make_unique<Expansion>(TRY(read_expansion_value(document)));
}

namespace {

// Unknown keys are refused here, while the build tool's records pass them over: a new field in the
// plan has to be added to this reader together with crate_plan_json.
Result<CratePlan> read_crate_plan(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"externs", "link_args"},
                                         {.positional = base::Positional::Allowed,
                                          .description = "struct CratePlan",
                                          .unknown_keys = base::UnknownKeys::Refuse}));
    CratePlan bindings;
    // A crate name given twice has to arrive as one entry that already holds the later value,
    // since emplace keeps the first value it gets for a key.
    for (auto& [crate, library] : TRY(base::read_text_map(*TRY(base::required_raw(reader, "externs"))))) {
        bindings.externs.emplace(crate, library);
    }
    bindings.link_args = TRY(base::read_text_list(*TRY(base::required_raw(reader, "link_args"))));
    return bindings;
}

Result<Json> crate_plan_json(CratePlan const& bindings) {
    Json externs = Json::object();
    // The map is sorted by crate name and the JSON object keeps the order of insertion, so equal
    // plans give equal text.
    for (auto const& [crate, library] : bindings.externs) {
        externs[crate] = TRY(base::path_text(library));
    }
    Json json = Json::object();
    json["externs"] = std::move(externs);
    // Taken over unchecked: an argument that is not valid UTF-8 only shows when write_rustc_plan
    // dumps the JSON.
    json["link_args"] = bindings.link_args;
    return json;
}

// An unset path is written as null rather than left out; read_rustc_plan reads both as unset.
Result<Json> optional_path_json(std::optional<std::filesystem::path> const& path) {
    if (!path) {
        return Json(nullptr);
    }
    return Json(TRY(base::path_text(*path)));
}

Result<Target> read_metadata_target(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"kind"},
                                         {.positional = base::Positional::Allowed, .description = "struct Target"}));
    return Target{TRY(base::read_text_list(*TRY(base::required_raw(reader, "kind"))))};
}

// `source` and `links` may be missing or null, as for a package that comes from a folder and has
// no source. The other five fields are required, `targets` even when it is empty.
Result<Package> read_metadata_package(Json const& value) {
    auto reader = TRY(RecordReader::open(
        value, {"id", "name", "version", "source", "links", "targets", "manifest_path"},
        {.positional = base::Positional::Allowed, .description = "struct Package"}));
    Package package;
    package.id = TRY(reader.required<std::string>("id"));
    package.name = TRY(reader.required<std::string>("name"));
    package.version = TRY(reader.required<std::string>("version"));
    package.source = TRY(reader.optional<std::string>("source"));
    package.links = TRY(reader.optional<std::string>("links"));
    package.targets = TRY(read_records(*TRY(base::required_raw(reader, "targets")), read_metadata_target));
    package.manifest_path = TRY(reader.required<std::string>("manifest_path"));
    return package;
}

Result<DependencyKind> read_dependency_kind(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"kind"},
                                         {.positional = base::Positional::Allowed, .description = "struct Kind"}));
    return DependencyKind{TRY(reader.optional<std::string>("kind"))};
}

Result<Dependency> read_metadata_dependency(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"pkg", "dep_kinds"},
                                         {.positional = base::Positional::Allowed, .description = "struct Dependency"}));
    Dependency dependency;
    dependency.pkg = TRY(reader.required<std::string>("pkg"));
    // One dependency can be of several kinds at once: a crate used normally and by the build
    // script is one entry with the kinds null and "build".
    dependency.dep_kinds = TRY(read_records(*TRY(base::required_raw(reader, "dep_kinds")), read_dependency_kind));
    return dependency;
}

// The ids in `id` and `pkg` stay plain text and are not matched against the package list here, so
// code that looks one up has to handle an id it doesn't find.
Result<Node> read_metadata_node(Json const& value) {
    auto reader = TRY(RecordReader::open(value, {"id", "deps"},
                                         {.positional = base::Positional::Allowed, .description = "struct Node"}));
    Node node;
    node.id = TRY(reader.required<std::string>("id"));
    node.deps = TRY(read_records(*TRY(base::required_raw(reader, "deps")), read_metadata_dependency));
    return node;
}

}  // namespace

// Rebuilds the path from its components so that spellings of one folder give one key. "/m/a/"
// loses the empty component its last slash makes, "/m/./a" its inner ".", and both become "/m/a".
// This works on the text alone: ".." stays and links are not followed.
std::filesystem::path plan_crate_key(std::filesystem::path const& folder) {
    std::filesystem::path key;
    bool first = true;
    for (auto const& part : folder) {
        // A leading "." names the current folder and stays; later ones say nothing.
        if (part.empty() || (part == "." && !first)) {
            continue;
        }
        key /= part;
        // Cleared only once a component is kept, so "././a" keeps one leading "." and becomes
        // "./a".
        first = false;
    }
    return key;
}

Result<Plan> read_rustc_plan(std::string_view text) {
    auto value = TRY(base::parse_json(text));
    auto reader = TRY(RecordReader::open(
        value, {"rustc", "target", "cache_wrapper", "workspace_wrapper", "search", "native", "crates"},
        {.positional = base::Positional::Allowed, .description = "struct Plan", .unknown_keys = base::UnknownKeys::Refuse}));
    Plan plan;
    plan.rustc = TRY(reader.required<std::string>("rustc"));
    plan.target = TRY(reader.required<std::string>("target"));
    if (auto wrapper = TRY(reader.optional<std::string>("cache_wrapper"))) {
        plan.cache_wrapper = *wrapper;
    }
    if (auto wrapper = TRY(reader.optional<std::string>("workspace_wrapper"))) {
        plan.workspace_wrapper = *wrapper;
    }
    plan.search = TRY(path_list(*TRY(base::required_raw(reader, "search"))));
    plan.native = TRY(reader.required<std::string>("native"));
    for (auto const& [folder, bindings] : TRY(base::read_map(*TRY(base::required_raw(reader, "crates"))))) {
        // Assigned, not merged: when two spellings fall on one key, the later crate plan replaces
        // the earlier one whole, including externs that only the earlier one had. Both still have
        // to read without error.
        plan.crates[plan_crate_key(folder)] = TRY(read_crate_plan(*bindings));
    }
    return plan;
}

// The JSON keeps the order of insertion, so the order of the assignments below is the order in the
// file. It follows the field names in read_rustc_plan.
Result<std::string> write_rustc_plan(Plan const& plan) {
    Json search = Json::array();
    for (auto const& folder : plan.search) {
        search.push_back(TRY(base::path_text(folder)));
    }
    Json crates = Json::object();
    for (auto const& [folder, bindings] : plan.crates) {
        // Keys are written as they stand, so whoever fills `crates` has to pass each folder
        // through plan_crate_key. A key "/m/b/" would come back as "/m/b", and the plan read would
        // not equal the plan written.
        crates[TRY(base::path_text(folder))] = TRY(crate_plan_json(bindings));
    }
    Json json = Json::object();
    json["rustc"] = TRY(base::path_text(plan.rustc));
    json["target"] = plan.target;
    json["cache_wrapper"] = TRY(optional_path_json(plan.cache_wrapper));
    json["workspace_wrapper"] = TRY(optional_path_json(plan.workspace_wrapper));
    json["search"] = std::move(search);
    json["native"] = TRY(base::path_text(plan.native));
    json["crates"] = std::move(crates);
    // dump() throws on text that is not valid UTF-8. The paths have been through path_text by now,
    // so this catches the texts taken over unchecked.
    try {
        return json.dump();
    } catch (Json::exception const&) {
        return fail("invalid UTF-8 in a link argument or the target");
    }
}

Result<Metadata> read_cargo_metadata(std::string_view output) {
    auto value = TRY(base::parse_json(output));
    auto reader = TRY(RecordReader::open(value, {"packages", "workspace_members", "resolve"},
                                         {.positional = base::Positional::Allowed, .description = "struct Metadata"}));
    Metadata metadata;
    metadata.packages = TRY(read_records(*TRY(base::required_raw(reader, "packages")), read_metadata_package));
    metadata.workspace_members = TRY(base::read_text_list(*TRY(base::required_raw(reader, "workspace_members"))));
    // Cargo gives a null `resolve` when run with --no-deps. The graph is needed here, so the field
    // is opened as a required record, not an optional one.
    auto resolve = TRY(RecordReader::open(*TRY(base::required_raw(reader, "resolve")), {"nodes"},
                                          {.positional = base::Positional::Allowed, .description = "struct Resolve"}));
    metadata.resolve.nodes = TRY(read_records(*TRY(base::required_raw(resolve, "nodes")), read_metadata_node));
    return metadata;
}

}  // namespace varneth::native_mods
