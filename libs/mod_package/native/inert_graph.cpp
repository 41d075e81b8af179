/*
 * Walks the crates of a mod from its root crate and writes a stripped manifest for each.
 * write_inert_crate_graph keeps the list of crates still to do; copy_crate reads, checks and
 * rewrites one manifest, and on the way rewrite_dependency_tables adds the crates it links by
 * `path` to that list. resolve_dependency_path brings each such path to one normalised form, on
 * which both the output folder and the test for crates already done depend. Errors travel up
 * through TRY and end the walk.
 */
#include "mod_package/native/inert_graph.hpp"

#include <sys/stat.h>

#include <fmt/core.h>

#include <set>
#include <sstream>
#include <toml++/toml.h>
#include <vector>

#include "base/files.hpp"
#include "base/toml.hpp"
#include "mod_package/native/native_crates.hpp"

namespace varneth::mod_package::native {

namespace fs = std::filesystem;

namespace {

// Cargo also reads the older spellings with an underscore, so they get the same checks.
constexpr std::string_view k_dependency_tables[] = {"dependencies", "dev-dependencies", "build-dependencies",
                                                    "dev_dependencies", "build_dependencies"};
// Any of these keys refuses the entry, even beside a `version`.
constexpr std::string_view k_other_sources[] = {"git",      "rev",            "tag",      "branch",
                                                "registry", "registry-index", "workspace"};

// Drops empty parts, so "a//b/" gives "a" and "b", and an empty path gives no parts at all.
std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The reverse of split. No parts give the empty string, which stands for the mod's root crate.
std::string joined(std::vector<std::string> const& parts) {
    std::string path;
    for (auto const& part : parts) {
        path += (path.empty() ? "" : "/") + part;
    }
    return path;
}

// Whether the SDK's check takes the dependency for one of its crates: the entry is
// read again by the launcher's own TOML reader, which the SDK rules are written for.
Result<bool> is_sdk_dependency(std::string const& key, toml::node const& value) {
    // The entry is printed as a table of its own, because the other reader takes text and not this
    // library's nodes.
    toml::table one;
    one.insert(key, value);
    std::ostringstream text;
    text << one;
    auto parsed = base::toml::parse(text.str());
    // Exactly one entry has to come back, which is also what makes front() below valid.
    if (!parsed || parsed->entries.size() != 1) {
        return fail("{}: dependency is not readable", key);
    }
    return check_sdk_dependency(key, parsed->entries.front().value);
}

// Uses lstat, so a link counts as present even if its target is missing.
bool exists_no_follow(fs::path const& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Handles one crate, where an empty `crate` means the mod's own. All checks on its manifest come
// before the first write, so a refused crate adds nothing to the output, though crates done
// earlier stay there.
Result<void> copy_crate(fs::path const& mod, std::string const& crate, fs::path const& output,
                        std::vector<std::string>& worklist) {
    // Appending an empty path would add a trailing slash, which would then show in the messages.
    auto folder = crate.empty() ? mod : mod / crate;
    auto manifest_path = folder / "Cargo.toml";
    struct stat info;
    if (::lstat(manifest_path.c_str(), &info) != 0) {
        // A crate linked by `path` that has no manifest says which one.
        return fail("{}: {}", manifest_path.string(), base::system_error_text(errno));
    }
    // lstat describes the link itself and not the file behind it, so a link can be told apart
    // here, before the manifest is read.
    if (S_ISLNK(info.st_mode)) {
        return fail("linked dependency manifest is refused");
    }
    auto text = TRY(base::read_whole_file(manifest_path, base::k_whole_file_limit));
    toml::table table;
    try {
        table = toml::parse(text);
    } catch (toml::parse_error const& error) {
        return fail("{}: {}", manifest_path.string(), error.description());
    }
    // `patch` and `replace` can put other sources in the place of a dependency. A `workspace`
    // table is refused in each crate, and the root crate gets an empty one below.
    for (auto key : {"patch", "replace", "workspace"}) {
        if (table.contains(key)) {
            return fail("{}: [{}] is refused", manifest_path.string(), key);
        }
    }
    // Cargo reads its configuration under both names, and it can redirect crates.io to another
    // source. Being there is enough for a refusal; the content isn't read.
    for (auto config : {".cargo/config", ".cargo/config.toml"}) {
        if (exists_no_follow(folder / config)) {
            return fail("{}: Cargo source configuration is refused", folder.string());
        }
    }
    for (auto* section : target_dependency_tables(table)) {
        TRY(rewrite_dependency_tables(mod, crate, *section, worklist));
    }
    // The targets name source files that the copy doesn't have. The old `lib` goes too, so none of
    // its settings reach the new one.
    for (auto key : {"bin", "example", "test", "bench", "lib"}) {
        table.erase(key);
    }
    auto* package = table.get_as<toml::table>("package");
    if (!package) {
        return fail("Cargo.toml: missing package");
    }
    // Set to false and not just removed: without these keys Cargo would look for a build.rs and
    // for targets by itself.
    for (auto key : {"build", "autobins", "autoexamples", "autotests", "autobenches"}) {
        package->insert_or_assign(key, false);
    }
    // Cargo refuses a package without any target, so each crate gets this one, whose empty file is
    // written below.
    table.insert_or_assign("lib", toml::table{{"path", "inert.rs"}});
    if (crate.empty()) {
        // An empty table makes the root crate its own workspace root, which keeps Cargo from
        // looking for one in the folders above the output.
        table.insert_or_assign("workspace", toml::table{});
    }
    // The same place relative to the root as in the mod, so that the `path` values left as written
    // lead to the copied crates.
    auto target = crate.empty() ? output : output / crate;
    TRY(base::create_folders(target, FailureText::ReasonOnly));
    std::ostringstream written;
    written << table << "\n";
    // A scratch copy that Cargo reads right away and that is never kept: not flushed.
    base::AtomicWrite scratch{.sync_file = base::SyncFile::No,
                              .sync_folder = base::SyncFolder::No,
                              .failure_text = FailureText::ReasonOnly};
    TRY(base::write_file_atomic(target / "Cargo.toml", written.str(), scratch));
    TRY(base::write_file_atomic(target / "inert.rs", "", scratch));
    return {};
}

}  // namespace

// The pointers lead into `manifest` and hold only while it lives and keeps these tables. An entry
// of `target` that isn't a table is skipped.
std::vector<toml::table*> target_dependency_tables(toml::table& manifest) {
    std::vector<toml::table*> tables{&manifest};
    if (auto* targets = manifest.get_as<toml::table>("target")) {
        for (auto& [key, value] : *targets) {
            if (auto* section = value.as_table()) {
                tables.push_back(section);
            }
        }
    }
    return tables;
}

// On a refusal the table may be partly rewritten and the worklist partly filled, so the caller has
// to drop both.
Result<void> rewrite_dependency_tables(fs::path const& mod, std::string_view crate, toml::table& table,
                                       std::vector<std::string>& worklist) {
    for (auto name : k_dependency_tables) {
        auto* dependencies = table.get_as<toml::table>(name);
        if (!dependencies) continue;
        // Collected first and erased after the loop, since erasing from the table while walking it
        // would break the iteration.
        std::vector<std::string> sdk;
        for (auto& [key_node, value] : *dependencies) {
            std::string key(key_node.str());
            if (TRY(is_sdk_dependency(key, value))) {
                sdk.push_back(key);
                continue;
            }
            auto* entry = value.as_table();
            // A plain version such as `serde = "1"` has no other source to check and stays as it
            // is.
            if (!entry) continue;
            for (auto source : k_other_sources) {
                if (entry->contains(source)) {
                    return fail("{}: {} source is refused", key, source);
                }
            }
            if (auto* path = entry->get("path")) {
                auto const* text = path->as_string();
                if (!text) {
                    return fail("dependency path must be a string");
                }
                worklist.push_back(TRY(resolve_dependency_path(mod, crate, text->get())));
            }
        }
        for (auto const& key : sdk) {
            dependencies->erase(key);
        }
    }
    return {};
}


// Works in two steps: the path is first reduced as text, then each folder of the result is looked
// up on disk. From "crates/a", the text "../b" drops "a", adds "b" and gives "crates/b".
Result<std::string> resolve_dependency_path(fs::path const& mod, std::string_view from, std::string_view text) {
    if (text.find('\\') != std::string_view::npos) {
        return fail("dependency path must use portable separators");
    }
    // split would drop the leading slash and turn "/etc" into a folder "etc" inside the crate.
    if (text.starts_with('/')) {
        return fail("path outside the mod is refused");
    }
    auto parts = split(from);
    for (auto const& part : split(text)) {
        if (part == ".") continue;
        if (part == "..") {
            // Nothing left to drop means the path climbs above the mod. From "a", "../../x" is
            // refused at its second "..", and so is a path that would come back into the mod
            // later.
            if (parts.empty()) {
                return fail("path outside the mod is refused");
            }
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    auto walked = mod;
    // Looks at each folder on the way and not just the last, as a link in the middle would lead
    // elsewhere too. The mod's own folder isn't tested.
    for (auto const& part : parts) {
        walked /= part;
        struct stat info;
        if (::lstat(walked.c_str(), &info) != 0) {
            // Says which part of the path is missing, which the system's reason alone doesn't.
            return fail("{}: {}", walked.string(), base::system_error_text(errno));
        }
        if (S_ISLNK(info.st_mode)) {
            return fail("linked dependency path is refused");
        }
    }
    // Empty when the dependency names the root crate, as ".." does from "a".
    return joined(parts);
}

Result<void> write_inert_crate_graph(fs::path const& mod, fs::path const& output) {
    std::vector<std::string> worklist{""};
    // Crates may link each other in a circle or share one, so each normalised path is copied once;
    // without this a circle would never end.
    std::set<std::string> handled;
    while (!worklist.empty()) {
        auto crate = std::move(worklist.back());
        worklist.pop_back();
        // insert reports false for a path that is already in the set.
        if (!handled.insert(crate).second) continue;
        TRY(copy_crate(mod, crate, output, worklist));
    }
    return {};
}

}  // namespace varneth::mod_package::native
