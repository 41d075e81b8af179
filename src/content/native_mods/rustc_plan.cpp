/*
 * Turns the compiler plan's JSON text into a RustcPlan and back. Reading opens one strict record
 * for the plan and one for each package, and the first failure ends it, so no half-read plan comes
 * out. Package folders are brought to one spelling while reading; writing puts out the paths as
 * they are held.
 */
#include "content/native_mods/rustc_plan.hpp"

#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "base/record_fields.hpp"

namespace varneth::native_mods {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// The options point at the document and do not copy it, so it has to stay alive while they are in
// use.
base::RecordOptions strict(std::string_view description, base::JsonDocument const& document) {
    return {.description = description, .unknown_keys = base::UnknownKeys::Refuse, .document = &document};
}

// For keys whose map or list is read from the raw value. Only an absent key fails here; a null is
// handed on for the caller's read to judge.
Result<Json const*> needed(base::RecordReader const& reader, std::string_view name) {
    auto const* value = reader.raw(name);
    if (!value) {
        return fail(reader.missing(name));
    }
    return value;
}

// Both keys must be there even for a package with nothing to add, as an empty map and an empty
// list.
Result<PlanBindings> read_bindings(Json const& value, base::JsonDocument const& document) {
    auto reader = TRY(base::RecordReader::open(value, {"externs", "link_args"}, strict("struct Bindings", document)));
    PlanBindings bindings;
    for (auto const& [name, path] : TRY(base::read_map(*TRY(needed(reader, "externs"))))) {
        if (!path->is_string()) {
            return fail("invalid type: {}, expected a string", base::kind_of(*path));
        }
        bindings.externs[name] = path->get<std::string>();
    }
    bindings.link_args = TRY(base::read_text_list(*TRY(needed(reader, "link_args"))));
    return bindings;
}

}  // namespace

Result<RustcPlan> read_rustc_plan(std::string_view text) {
    auto document = TRY(base::JsonDocument::parse(text));
    auto reader = TRY(base::RecordReader::open(
        document.root(), {"rustc", "target", "cache_wrapper", "workspace_wrapper", "search", "native", "crates"},
        strict("struct Plan", document)));
    RustcPlan plan;
    plan.rustc = TRY(reader.required<std::string>("rustc"));
    plan.target = TRY(reader.required<std::string>("target"));
    if (auto wrapper = TRY(reader.optional<std::string>("cache_wrapper"))) {
        plan.cache_wrapper = *wrapper;
    }
    if (auto wrapper = TRY(reader.optional<std::string>("workspace_wrapper"))) {
        plan.workspace_wrapper = *wrapper;
    }
    for (auto const& folder : TRY(base::read_text_list(*TRY(needed(reader, "search"))))) {
        plan.search.emplace_back(folder);
    }
    plan.native = TRY(reader.required<std::string>("native"));
    for (auto const& [folder, bindings] : TRY(base::read_map(*TRY(needed(reader, "crates"))))) {
        // A trailing separator or a "." part names the same package.
        auto key = fs::path(folder).lexically_normal();
        // After normalising, "/a/./b/" is "/a/b/", whose file name is empty; its parent path is
        // "/a/b". The root folder stays "/".
        if (key.has_filename() == false && key.has_parent_path()) {
            key = key.parent_path();
        }
        // Keys that come down to the same folder share one entry, and the later one's bindings
        // stay.
        plan.crates[key] = TRY(read_bindings(*bindings, document));
    }
    return plan;
}

std::string write_rustc_plan(RustcPlan const& plan) {
    auto path_or_null = [](std::optional<fs::path> const& path) {
        return path ? Json(path->string()) : Json(nullptr);
    };
    Json crates = Json::object();
    for (auto const& [folder, bindings] : plan.crates) {
        // Starting from an object makes a package without externs print `{}`; a plain Json value
        // would print null.
        Json externs = Json::object();
        for (auto const& [name, path] : bindings.externs) {
            externs[name] = path.string();
        }
        crates[folder.string()] = Json{{"externs", externs}, {"link_args", bindings.link_args}};
    }
    Json search = Json::array();
    for (auto const& folder : plan.search) {
        search.push_back(folder.string());
    }
    // The JSON library makes an object of a brace list whose elements are all pairs starting with
    // a string, and the ordered type keeps them in this order.
    Json json{{"rustc", plan.rustc.string()},
              {"target", plan.target},
              {"cache_wrapper", path_or_null(plan.cache_wrapper)},
              {"workspace_wrapper", path_or_null(plan.workspace_wrapper)},
              {"search", search},
              {"native", plan.native.string()},
              {"crates", crates}};
    return json.dump();
}

}  // namespace varneth::native_mods
