/*
 * Joins what the jar, the Modrinth cache and the pack's own entry say of each file into one row,
 * then links the rows to each other. The first pass fills each row alone and notes which key each
 * Modrinth project got; the second needs every key, and sorts dependencies into present and
 * missing before layers are computed and the rows ordered. The small lookups pass null along, so
 * an absent fact ends as an empty field instead of an error. Around this, the build step loads the
 * pack, refreshes the cache, saves both inventory files and reports the totals.
 */
#include "content/port/pipeline/inventory.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "base/files.hpp"
#include "port_pack/jar_info.hpp"
#include "content/port/pipeline/mod_classes.hpp"

namespace varneth::port::pipeline {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using port_pack::Pack;
using port_pack::PackFile;
using port_pack::Record;
using port_pack::load_pack;
using port_pack::read_jar_info;
using port_pack::save_inventory;
using port_pack::write_port_file;
using downloads::Cache;
using downloads::Progress;
using downloads::load_modrinth_cache;
using downloads::modrinth_cache_text;

// A member that counts only when it is a JSON string.
std::optional<std::string> text_member(Json const* object, std::string_view name) {
    // Null is accepted so that a failed lookup can be handed straight in, without a test at each
    // call.
    if (object == nullptr || !object->is_object()) {
        return std::nullopt;
    }
    auto found = object->find(name);
    if (found == object->end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// Folds a missing text and an empty one together, so callers need a single empty() test before
// falling back.
std::string non_empty_or(std::optional<std::string> text) {
    return text && !text->empty() ? *text : std::string();
}

// The pointer leads into the cache and holds only while that entry stays there.
Json const* version_for_hash(Cache const& cache, std::string const& sha1) {
    auto found = cache.versions.find(sha1);
    return found == cache.versions.end() ? nullptr : &found->second;
}

// Takes two hops: the hash finds a version, its project_id finds the project. Either one missing
// gives null.
Json const* project_for_hash(Cache const& cache, std::string const& sha1) {
    auto id = text_member(version_for_hash(cache, sha1), "project_id");
    if (!id) {
        return nullptr;
    }
    auto found = cache.projects.find(*id);
    return found == cache.projects.end() ? nullptr : &found->second;
}

std::vector<std::string> required_dependencies(Cache const& cache, std::string const& sha1) {
    std::vector<std::string> ids;
    auto const* version = version_for_hash(cache, sha1);
    // The contains test has to precede the [] access, because on a const JSON object [] with an
    // absent key is undefined.
    if (version == nullptr || !version->is_object() || !version->contains("dependencies") ||
        !(*version)["dependencies"].is_array()) {
        return ids;
    }
    for (auto const& dependency : (*version)["dependencies"]) {
        if (text_member(&dependency, "dependency_type") == std::optional<std::string>("required")) {
            // A required dependency without a project_id can't be matched to a row and is left
            // out.
            if (auto id = text_member(&dependency, "project_id")) {
                ids.push_back(*id);
            }
        }
    }
    return ids;
}

// Appends to what is there, so two member lists can be gathered into one; duplicates stay.
void append_strings(std::vector<std::string>& out, Json const* object, std::string_view name) {
    if (object == nullptr || !object->is_object()) {
        return;
    }
    auto found = object->find(name);
    if (found == object->end() || !found->is_array()) {
        return;
    }
    for (auto const& item : *found) {
        if (item.is_string()) {
            out.push_back(item.get<std::string>());
        }
    }
}

std::string stem_of(PackFile const& file) {
    std::string stem(last_path_segment(file));
    // Strips repeated endings, so "lib.jar.jar" gives "lib". The match is case-sensitive:
    // "lib.JAR" stays whole.
    while (stem.size() >= 4 && stem.ends_with(".jar")) {
        stem.resize(stem.size() - 4);
    }
    return stem;
}

// The entries that are keys of the pack, then the others, each in the given order;
// duplicates stay.
std::pair<std::vector<std::string>, std::vector<std::string>> split_present_dependencies(
    std::vector<std::string> depends, std::set<std::string> const& keys) {
    std::pair<std::vector<std::string>, std::vector<std::string>> split;
    for (auto& entry : depends) {
        (keys.contains(entry) ? split.first : split.second).push_back(std::move(entry));
    }
    return split;
}

// A field a"b becomes "a""b"; one with no comma, quote or line feed is returned unchanged.
std::string csv_field(std::string const& field) {
    if (field.find_first_of(",\"\n") == std::string::npos) {
        return field;
    }
    std::string out = "\"";
    for (char c : field) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// `member: [("value", count), ...]`, largest count first, then byte order.
std::string spread_line(std::string_view member, std::span<Record const> rows,
                        std::string const& (*field)(Record const&)) {
    std::map<std::string, std::uint64_t> counts;
    for (auto const& row : rows) {
        ++counts[field(row)];
    }
    std::vector<std::pair<std::string, std::uint64_t>> sorted(counts.begin(), counts.end());
    // The map hands the values over in byte order and the stable sort keeps that order among equal
    // counts: b 2, a 2, c 5 comes out as c, a, b.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto const& a, auto const& b) { return a.second > b.second; });
    std::string list;
    for (auto const& [value, count] : sorted) {
        list += fmt::format("{}({}, {})", list.empty() ? "" : ", ", Json(value).dump(), count);
    }
    return fmt::format("{}: [{}]", member, list);
}

void report_summary(std::span<Record const> rows, Progress const& progress) {
    auto jars = std::ranges::count_if(rows, [](Record const& row) { return row.jar.has_value(); });
    progress(fmt::format("{} files, {} jars read", rows.size(), jars));
    progress(spread_line("class", rows, [](Record const& row) -> std::string const& { return row.mod_class; }));
    progress(spread_line("tier", rows, [](Record const& row) -> std::string const& { return row.tier; }));
    progress(spread_line("confidence", rows, [](Record const& row) -> std::string const& { return row.confidence; }));
    progress(spread_line("source", rows, [](Record const& row) -> std::string const& { return row.source; }));
    std::vector<std::uint64_t> layers;
    std::uint64_t missing = 0;
    for (auto const& row : rows) {
        // Grows to the highest layer met so far, filling gaps with zero: rows in layers 0, 0 and 2
        // give [2, 0, 1].
        if (layers.size() <= row.layer) layers.resize(row.layer + 1, 0);
        ++layers[row.layer];
        missing += row.missing.size();
    }
    std::string list;
    for (auto count : layers) {
        list += fmt::format("{}{}", list.empty() ? "" : ", ", count);
    }
    progress(fmt::format("layers: [{}]", list));
    if (missing > 0) {
        progress(fmt::format("{} required dependencies are not in the pack (see inventory.json)", missing));
    }
}

}  // namespace

std::vector<Record> classify_pack_files(Pack const& pack, Cache const& cache, fs::path const& port) {
    auto reviewed = load_reviewed_mods();
    std::vector<Record> rows;
    std::vector<std::vector<std::string>> modrinth_depends;
    std::map<std::string, std::string> project_keys;
    for (auto const& file : pack.files) {
        Record row;
        // A jar path named by the pack file wins; otherwise the jar is looked for under its file
        // name in the port's jars folder.
        fs::path jar = file.jar ? *file.jar : port / "jars" / std::string(last_path_segment(file));
        if (base::is_regular_file_at(jar)) {
            row.jar = jar;
            // When the jar can't be read, row.jar stays set and row.info stays empty, which is why
            // the code below tests info by itself.
            if (auto info = read_jar_info(jar)) {
                row.info = std::move(*info);
            }
        }
        std::string sha1 = file.sha1.value_or("");
        Json const* project = project_for_hash(cache, sha1);
        auto slug = non_empty_or(text_member(project, "slug"));
        // The jar's own id comes first, then the pack's, then the Modrinth slug, and last the file
        // name without its ending. Dependencies are matched against this key, so changing the
        // order changes which ones count as present.
        if (row.info && !row.info->mod_id.empty()) {
            row.key = row.info->mod_id;
        } else if (file.mod_id) {
            row.key = *file.mod_id;
        } else if (!slug.empty()) {
            row.key = slug;
        } else {
            row.key = stem_of(file);
        }
        // Both sides come from one source, chosen by the client field alone: a pack file that
        // states a client side keeps its server value too, even an empty one.
        if (project != nullptr && file.client.empty()) {
            row.client = non_empty_or(text_member(project, "client_side"));
            row.server = non_empty_or(text_member(project, "server_side"));
        } else {
            row.client = file.client;
            row.server = file.server;
        }
        if (row.info && !row.info->name.empty()) {
            row.name = row.info->name;
        } else if (auto title = non_empty_or(text_member(project, "title")); !title.empty()) {
            row.name = title;
        } else {
            row.name = file.name.value_or("");
        }
        append_strings(row.categories, project, "categories");
        append_strings(row.categories, project, "additional_categories");
        std::vector<std::string> candidates{row.key, slug, row.name};
        // A reviewed row settles class and tier outright; the rules are asked only when none of
        // the three names matches. The slug among them is empty when the cache has no project.
        if (auto found = find_reviewed_mod(reviewed, candidates)) {
            row.mod_class = found->first;
            row.tier = found->second;
            row.confidence = "known";
        } else {
            ModFacts facts;
            facts.folder = std::string(first_path_segment(file));
            facts.client = row.client;
            facts.server = row.server;
            facts.categories = row.categories;
            append_strings(facts.loaders, project, "loaders");
            // Without jar info the census keeps its default value, and the guess rests on the
            // folder, sides, categories and loaders.
            if (row.info) facts.census = row.info->census;
            auto guess = guess_mod_class(facts);
            row.mod_class = guess.mod_class;
            row.tier = guess.tier;
            row.confidence = guess.confidence;
        }
        if (row.info && !row.info->license.empty()) {
            // Each contains test guards the [] access after it, so the order of the conditions
            // matters.
            row.license = row.info->license;
        } else if (project != nullptr && project->contains("license") && (*project)["license"].is_object() &&
                   (*project)["license"].contains("id") && (*project)["license"]["id"].is_string()) {
            row.license = (*project)["license"]["id"].get<std::string>();
        } else {
            row.license = "unknown";
        }
        // Has to follow the choice of key above, as the second pass turns project ids into these
        // keys. If two files belong to one project, the later file's key stands.
        if (auto id = text_member(project, "id")) {
            project_keys[*id] = row.key;
        }
        // Pushed once per file, in step with rows, because the second pass pairs the two lists by
        // index; skipping a file between the two pushes would shift every later pairing.
        modrinth_depends.push_back(required_dependencies(cache, sha1));
        // Jar info decides the version even when its version text is empty; the other sources are
        // used only without it.
        if (row.info) {
            row.version = row.info->version;
        } else if (auto number = text_member(version_for_hash(cache, sha1), "version_number")) {
            row.version = *number;
        } else {
            row.version = file.version.value_or("");
        }
        row.path = file.path;
        // A known Modrinth project outranks a CurseForge mark on the same file.
        row.source = project != nullptr ? "modrinth" : file.curseforge ? "curseforge" : "file";
        if (row.info) row.depends = row.info->depends;
        rows.push_back(std::move(row));
    }
    // Starts the second pass, which can't be merged into the first: a file may depend on one
    // listed after it, whose key isn't known until all rows exist.
    std::set<std::string> keys;
    for (auto const& row : rows) keys.insert(row.key);
    std::map<std::string, std::vector<std::string>> depends;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto& row = rows[i];
        // Modrinth's list stands in only when the jar names no dependencies; the two are never
        // mixed.
        if (row.depends.empty()) {
            for (auto const& id : modrinth_depends[i]) {
                auto key = project_keys.find(id);
                // An id whose project is in the pack becomes that row's key. Any other, say "abc",
                // becomes "modrinth:abc", which normally matches no key and so ends up among the
                // missing.
                row.depends.push_back(key != project_keys.end() ? key->second : "modrinth:" + id);
            }
        }
        // Only dependencies found in the pack stay in depends, so the layers are computed over the
        // pack's own keys.
        std::tie(row.depends, row.missing) = split_present_dependencies(std::move(row.depends), keys);
        // Rows that share a key share one entry, the last one's list, and so get the same layer.
        depends[row.key] = row.depends;
    }
    auto layers = dependency_layers(depends);
    for (auto& row : rows) {
        auto layer = layers.find(row.key);
        row.layer = layer == layers.end() ? 0 : layer->second;
    }
    // Rows equal in both layer and key keep the order the pack lists them in.
    std::stable_sort(rows.begin(), rows.end(), [](Record const& a, Record const& b) {
        return a.layer != b.layer ? a.layer < b.layer : a.key < b.key;
    });
    return rows;
}

std::string inventory_csv(std::span<Record const> rows) {
    std::string text = "mod_id,name,version,class,tier,confidence,source,license,client,server,layer\n";
    for (auto const& row : rows) {
        // The order here must match the header line above. Every field is followed by a comma, and
        // the layer, a number that needs no quoting, closes the line.
        for (auto const* field : {&row.key, &row.name, &row.version, &row.mod_class, &row.tier, &row.confidence,
                                  &row.source, &row.license, &row.client, &row.server}) {
            text += csv_field(*field);
            text += ',';
        }
        text += fmt::format("{}\n", row.layer);
    }
    return text;
}

Result<std::vector<Record>> build_inventory(fs::path const& port, ModrinthLookup const& modrinth,
                                            Progress const& progress) {
    auto pack = TRY(load_pack(port / "pack.json"));
    auto cache = load_modrinth_cache(port / "modrinth.json");
    if (modrinth) {
        std::vector<std::string> sha1s;
        for (auto const& file : pack.files) {
            // Files without a SHA-1 can't be looked up this way and are not asked about.
            if (file.sha1) sha1s.push_back(*file.sha1);
        }
        // The cache file is rewritten only after a lookup that worked. A failed lookup is reported
        // and classification goes on, while a cache that can't be saved ends the step.
        if (auto updated = modrinth(cache, sha1s); updated) {
            TRY(write_port_file(port / "modrinth.json", modrinth_cache_text(cache)));
        } else {
            progress(fmt::format("Modrinth not reached, classifying offline: {}", updated.error()));
        }
    }
    auto rows = classify_pack_files(pack, cache, port);
    TRY(save_inventory(port / "inventory.json", rows));
    // Asks for the bare reason because the file name is put in front of it here. By now
    // inventory.json is already saved, so a failure leaves the new JSON without its matching
    // table.
    if (auto written = base::write_file_atomic(port / "inventory.csv", inventory_csv(rows),
                                               {.failure_text = FailureText::ReasonOnly});
        !written) {
        return fail("inventory.csv: {}", written.error());
    }
    report_summary(rows, progress);
    return rows;
}

}  // namespace varneth::port::pipeline
