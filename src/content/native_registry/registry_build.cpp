/*
 * Builds native Rust mods that bring registry crates into shared libraries, against a prebuilt
 * game SDK whose own libraries are linked but not rebuilt. One build stages a fresh Cargo
 * workspace of crate copies, generated crates and a root package, writes a lock from the mods' own
 * pins, lets Cargo refresh it, asks for approval and then compiles offline. What the stages share
 * sits in two structs: Context, complete before the first mod is staged and only read after that,
 * and Workspace, which the stages add to. Order matters: the root manifest needs the full member
 * and dependency lists, the package graph needs the refreshed lock, and the compiler plan needs
 * the bindings of each staged crate.
 */
#include "content/native_registry/registry_build.hpp"

#include <toml++/toml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/build_state.hpp"
#include "content/native_mods/build_tool_records.hpp"
#include "content/native_mods/mod_rules.hpp"
#include "content/native_mods/native_rules.hpp"
#include "content/native_mods/prebuilt.hpp"
#include "content/native_mods/tool_runner.hpp"
#include "content/native_prebuilt/internals_module.hpp"
#include "content/native_prebuilt/prebuilt_game.hpp"
#include "content/native_registry/api_workspace/native_api_workspace.hpp"
#include "content/native_registry/build_outputs.hpp"
#include "content/native_registry/cargo_lock.hpp"
#include "content/native_registry/registry_pins.hpp"
#include "content/native_toolchain/toolchain_env.hpp"
#include "mod_package/manifest/dependencies.hpp"
#include "mod_package/native/inert_graph.hpp"
#include "mod_package/native/native_features.hpp"
#include "mod_package/native/native_crates.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_registry {

namespace {

using native_mods::CratePlan;
using native_prebuilt::PrebuiltMod;

// Appended to a mod's library root. Rust looks for the path next to the root file, so prepare_mod
// has to write __varneth_entry.rs into that same folder. The leading newline matters when the root
// ends without one: a last line holding a comment would otherwise swallow the attribute.
constexpr std::string_view k_entry_include =
    "\n#[allow(unsafe_code)]\n#[path = \"__varneth_entry.rs\"] mod __varneth_entry;\n";
// Serves as folder name, package name and library name at once, which works because it has no
// hyphens. write_registry_package refuses the build when a mod's library or a package of the
// game's lock already uses it.
constexpr std::string_view k_shared_package = "varneth_registry_deps";

// Lets a std::error_code go through TRY like the other results. The text is the system's reason
// alone, without the path.
Result<void> io(std::error_code const& error) {
    if (error) {
        return fail(error.message());
    }
    return {};
}

// The workspace is made anew by every build and read by the build tool at once, so
// neither its files nor its folders are flushed to the disk.
Result<void> write_text(fs::path const& path, std::string_view text) {
    return base::write_file_atomic(path, text,
                                   {.sync_file = base::SyncFile::No,
                                    .sync_folder = base::SyncFolder::No,
                                    .failure_text = FailureText::ReasonOnly});
}

Result<std::string> read_text(fs::path const& path) {
    auto text = base::read_whole_file(path);
    if (!text) {
        return fail(text.error());
    }
    return std::move(*text);
}

Result<void> make_folders(fs::path const& folder) { return base::create_folders(folder, FailureText::ReasonOnly); }

Result<toml::table> read_manifest(fs::path const& path) {
    auto text = TRY(read_text(path));
    try {
        // toml++ reports bad input by throwing; the callers here work with Result, so the
        // exception is turned into a failure at once.
        return toml::parse(text);
    } catch (toml::parse_error const& error) {
        return fail("Cargo.toml: {}", error.description());
    }
}

std::string toml_text(toml::table const& table) {
    std::ostringstream out;
    out << table << "\n";
    return out.str();
}

Result<void> write_manifest(fs::path const& path, toml::table const& table) { return write_text(path, toml_text(table)); }

toml::array string_array(std::vector<std::string> const& items) {
    toml::array array;
    for (auto const& item : items) {
        array.push_back(item);
    }
    return array;
}

// Gives the name rustc knows a dependency by: Cargo lets a key be written as my-dep, but the
// extern it hands to the compiler is my_dep.
std::string underscored(std::string text) {
    std::ranges::replace(text, '-', '_');
    return text;
}


// Declared ahead because put_json and json_table call each other for objects nested in objects.
Result<toml::table> json_table(nlohmann::ordered_json const& object);

// Carries over just the value kinds a patch entry may have: strings, booleans, integers, arrays of
// strings and nested objects. A null, a fraction or an array with something other than a string in
// it fails the whole patch instead of being dropped.
Result<void> put_json(toml::table& table, std::string const& key, nlohmann::ordered_json const& value) {
    if (value.is_string()) {
        table.insert_or_assign(key, value.get<std::string>());
    } else if (value.is_boolean()) {
        table.insert_or_assign(key, value.get<bool>());
    } else if (value.is_number_integer()) {
        table.insert_or_assign(key, value.get<std::int64_t>());
    } else if (value.is_array()) {
        toml::array array;
        for (auto const& item : value) {
            if (!item.is_string()) {
                return fail(std::string(i18n::tr("Invalid SDK patch")));
            }
            array.push_back(item.get<std::string>());
        }
        table.insert_or_assign(key, std::move(array));
    } else if (value.is_object()) {
        table.insert_or_assign(key, TRY(json_table(value)));
    } else {
        return fail(std::string(i18n::tr("Invalid SDK patch")));
    }
    return {};
}

Result<toml::table> json_table(nlohmann::ordered_json const& object) {
    toml::table table;
    for (auto it = object.begin(); it != object.end(); ++it) {
        TRY(put_json(table, it.key(), it.value()));
    }
    return table;
}

// Compares whole path components, not characters: /opt/sdk-old/x is outside /opt/sdk though the
// text begins the same. The root itself counts as inside. Nothing is looked up on disk, so both
// paths must be canonical already, or a link or a .. component would give a wrong answer.
bool inside(fs::path const& path, fs::path const& root) {
    auto [root_end, ignored] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return root_end == root.end();
}

// The SDK's patches with every path made the canonical folder inside the SDK; a patch
// that leads out of the verified SDK is refused.
Result<toml::table> validated_patches(std::map<std::string, nlohmann::ordered_json> const& patches,
                                      fs::path const& sdk) {
    toml::table validated;
    for (auto const& [source, crates] : patches) {
        if (!crates.is_object()) {
            return fail(native_mods::sdk_patch_registry_error());
        }
        // Sorting by crate name makes the first bad entry, and so the message, the same whatever
        // order the SDK's JSON has.
        std::map<std::string, nlohmann::ordered_json> sorted;
        for (auto it = crates.begin(); it != crates.end(); ++it) {
            sorted.emplace(it.key(), it.value());
        }
        toml::table source_table;
        for (auto const& [crate, entry] : sorted) {
            if (!entry.is_object()) {
                return fail(std::string(i18n::tr("Invalid SDK patch")));
            }
            auto path = entry.find("path");
            if (path == entry.end() || !path->is_string()) {
                return fail(std::string(i18n::tr("SDK patch has no path")));
            }
            auto written = path->get<std::string>();
            std::error_code error;
            // Resolves links and .. components, and fails when the folder doesn't exist. An
            // absolute path in the entry replaces the SDK folder in the join, and ../other under
            // /opt/sdk becomes /opt/other; the check below refuses both when they end outside the
            // SDK.
            auto canonical = fs::canonical(sdk / written, error);
            if (error) {
                return fail(i18n::tr_with("SDK patch {path}: {error}", {{"path", written}, {"error", error.message()}}));
            }
            if (!inside(canonical, sdk)) {
                return fail(std::string(i18n::tr("SDK patch escapes the verified SDK")));
            }
            auto table = TRY(json_table(entry));
            // Must follow json_table, since it replaces the path copied from the entry. The patch
            // table ends up in the workspace's root manifest, where a path relative to the SDK
            // would point somewhere else. Other keys of the entry stay as they were.
            table.insert_or_assign("path", base::utf8_lossy(canonical.string()));
            source_table.insert_or_assign(crate, std::move(table));
        }
        validated.insert_or_assign(source, std::move(source_table));
    }
    return validated;
}

// Pools the crate names of all patched sources, so a crate patched under two sources appears once.
// The names tell share_patched_packages which pins the SDK's patches touch.
std::set<std::string> sdk_patch_registry_names(toml::table const& patches) {
    std::set<std::string> names;
    for (auto const& [source, crates] : patches) {
        if (auto const* table = crates.as_table()) {
            for (auto const& [crate, entry] : *table) {
                names.insert(std::string(crate.str()));
            }
        }
    }
    return names;
}

// Falls back to Cargo's default root when the manifest has no lib table, no path in it, or a path
// that isn't a string. write_registry_package calls it again later to find the entry file, so both
// must see the same lib path.
std::string library_root_of(toml::table const& manifest) {
    if (auto const* lib = manifest.get_as<toml::table>("lib")) {
        if (auto const* path = lib->get_as<std::string>("path")) {
            return path->get();
        }
    }
    return "src/lib.rs";
}

// Gathers what the root manifest and the compiler plan are made from. The dependencies and members
// are read once, when build_registry_mods writes the root manifest, so a stage that adds to them
// must run before that. The crates map is read last, by run_and_collect, and may still grow after
// the manifest is written.
struct Workspace {
    fs::path folder;
    toml::table dependencies;
    std::vector<std::string> members;
    std::map<fs::path, CratePlan> crates;
    // Each mod's crate copy to the crate copies of the mods it depends on.
    api_workspace::DeclaredSiblings siblings;
    // When mods change game functions: the timing of their patch, logged after the run.
    std::optional<native_mods::ReplacementTiming> replacement;
};

// Finds the prebuilt library of one SDK crate. The linkage check answers with a text when it
// refuses and with nothing when it agrees, so a value there means failure.
Result<fs::path> sdk_library(fs::path const& sdk, std::string_view crate, std::string_view label) {
    auto library = TRY(native_prebuilt::find_prebuilt_crate(sdk / "deps", crate));
    if (auto refused = native_mods::check_api_closure_linkage(label, crate, library)) {
        return fail(std::move(*refused));
    }
    return library;
}

// Holds the request by reference, so it must not outlive the call it was made for. The packages
// map needs every mod of the build before the first prepare_mod: a mod may depend on one that is
// staged later. The SDK path is canonical, as inside requires.
struct Context {
    RegistryBuildRequest const& request;
    native_mods::Identity identity;
    fs::path sdk;
    std::string entry_template;
    std::map<std::string, native_prebuilt::InternalsSource> internals;
    // Each mod of the build by id: the package name of its crate.
    std::map<std::string, std::string> packages;
};

// A mod that needs another mod of this build gets a path dependency on that mod's
// crate copy beside its own; an optional one also a feature of the other mod's name.
// The features the root package must turn on for the mod.
Result<std::vector<std::string>> wire_mod_dependencies(Context const& context, Workspace& workspace,
                                                       PrebuiltMod const& mod, toml::table& manifest) {
    namespace manifest_rules = mod_package::manifest;
    auto side = context.request.server ? mod_package::index::Side::Server : mod_package::index::Side::Client;
    std::vector<mod_package::native::WiringRequest> requests;
    for (auto& dependency : manifest_rules::dependency_records(mod.manifest, side)) {
        // A dependency that isn't part of this build has no crate copy to point at, and a mod
        // naming itself would make its crate depend on itself, so neither is wired.
        auto other = context.packages.find(dependency.id);
        if (other == context.packages.end() || dependency.id == mod.manifest.id) {
            continue;
        }
        workspace.siblings[mod.manifest.id].insert(dependency.id);
        requests.push_back({std::move(dependency), other->second});
    }
    if (requests.empty()) {
        return std::vector<std::string>();
    }
    // The wiring works on its own manifest type, so the table goes out as text and is parsed back.
    // The caller's table is replaced as a whole: pointers into it taken before this call no longer
    // hold, which is why prepare_mod finishes with its dependency sections first.
    auto cargo = TRY(mod_package::native::CargoManifest::parse(toml_text(manifest)));
    auto wired = mod_package::native::native_dependency_features(mod.manifest.id, cargo, requests);
    if (!wired) {
        return fail(std::move(wired.error().text));
    }
    try {
        manifest = toml::parse(cargo.text());
    } catch (toml::parse_error const& error) {
        return fail("Cargo.toml: {}", error.description());
    }
    return std::move(*wired);
}

// Stages one mod: copies its inputs, rewrites the manifests of its crates, adds the entry module
// to its library root and records which prebuilt libraries it links. The position is the mod's
// place in the build order and forms its key in the root manifest, so the second mod becomes mod_1
// whatever its crate is called.
Result<void> prepare_mod(Context const& context, Workspace& workspace, PrebuiltMod const& mod, std::size_t position) {
    auto const& id = mod.manifest.id;
    auto copy = workspace.folder / "native-api" / id;
    TRY(mod_package::native::write_inert_crate_graph(mod.cargo.folder, workspace.folder / "validation" / id));
    // Only the files listed as the mod's inputs are copied, so nothing else from its folder
    // reaches the build. Parent folders are made first because copy_file doesn't create them.
    for (auto const& [relative, file] : mod.inputs) {
        auto destination = copy / relative;
        TRY(make_folders(destination.parent_path()));
        std::error_code error;
        fs::copy_file(file, destination, fs::copy_options::overwrite_existing, error);
        TRY(io(error));
    }

    // The empty string stands for the mod's root crate; other entries are folders below the copy.
    // rewrite_dependency_tables gets the list as well, and crates added there are visited in turn.
    // The handled set makes each crate's manifest be rewritten once, even when two crates name it
    // or when they name each other in a circle.
    std::vector<std::string> worklist{""};
    std::set<std::string> handled;
    while (!worklist.empty()) {
        auto crate = std::move(worklist.back());
        worklist.pop_back();
        if (!handled.insert(crate).second) {
            continue;
        }
        auto folder = crate.empty() ? copy : copy / crate;
        auto manifest = TRY(read_manifest(folder / "Cargo.toml"));
        for (auto* section : mod_package::native::target_dependency_tables(manifest)) {
            TRY(mod_package::native::rewrite_dependency_tables(copy, crate, *section, worklist));
        }
        if (crate.empty()) {
            auto features = TRY(wire_mod_dependencies(context, workspace, mod, manifest));
            toml::table dependency{{"path", "native-api/" + id}, {"package", mod.cargo.package_name}};
            if (!features.empty()) {
                dependency.insert("features", string_array(features));
            }
            // The path is relative to the workspace root, where this table ends up. The package
            // field carries the crate's real name, since the key is only a numbered label.
            workspace.dependencies.insert_or_assign(fmt::format("mod_{}", position), std::move(dependency));
            // A lib key that isn't a table, such as a plain string, would make get_as return null
            // and the access below crash, so it is refused here. A missing table is simply
            // created.
            if (manifest.contains("lib") && !manifest.get_as<toml::table>("lib")) {
                return fail(std::string(i18n::tr("Invalid lib table")));
            }
            if (!manifest.contains("lib")) {
                manifest.insert("lib", toml::table{});
            }
            // Replaces whatever crate type the mod declared: run_and_collect looks for a shared
            // library under the mod's library name, which a plain rlib wouldn't produce.
            manifest.get_as<toml::table>("lib")->insert_or_assign("crate-type", string_array({"dylib"}));
            auto root = folder / library_root_of(manifest);
            // Catches a lib path that names a folder: src/ has an empty file name, so there would
            // be no file to read or to append to.
            if (!root.has_parent_path() || root.filename().empty()) {
                return fail(std::string(i18n::tr("Invalid library root")));
            }
            native_prebuilt::TemplateMod one{id, mod.manifest.version, mod.manifest.side()};
            auto entry = native_prebuilt::fill_native_build_template(context.entry_template, {&one, 1},
                                                                     context.identity.commit, id, mod.manifest.version, {});
            // The root is checked as the mod wrote it, before anything is added. The entry module
            // allows unsafe_code, and Rust doesn't let a module lower a lint that its crate
            // forbids, so a refusal here takes the place of a confusing compiler error.
            auto root_text = TRY(read_text(root));
            if (auto refused = native_prebuilt::check_unsafe_forbid(root_text, id)) {
                return fail(std::move(*refused));
            }
            TRY(write_text(root.parent_path() / "__varneth_entry.rs", entry));
            TRY(write_text(root, root_text + std::string(k_entry_include)));
        }
        TRY(write_manifest(folder / "Cargo.toml", manifest));
    }

    // Each mod is bound to mod_api and mod_vocab whether or not its manifest names them. The
    // libraries come from the SDK by file, so Cargo knows nothing of them; the compiler plan
    // passes them on.
    CratePlan bindings{{}, registry_link_args()};
    for (auto name : {"mod_api", "mod_vocab"}) {
        bindings.externs[name] = TRY(sdk_library(context.sdk, name, id));
    }
    // Sorting fixes which library stays when two keys fold into one extern name: a-b sorts before
    // a_b, both become a_b, and the later assignment wins. The list is a copy because the mod
    // itself is const.
    auto uses = mod.cargo.sdk_crates;
    std::ranges::sort(uses, {}, &native_mods::SdkCrateUse::key);
    for (auto const& use : uses) {
        // The internals module has no prebuilt library to bind; it is built from source as its own
        // crate just below.
        if (use.module == "internals") {
            continue;
        }
        bindings.externs[underscored(use.key)] = TRY(sdk_library(context.sdk, use.module, id));
    }

    if (auto internals = context.internals.find(id); internals != context.internals.end()) {
        auto crate_folder = workspace.folder / "native-internals" / id;
        TRY(make_folders(crate_folder / "src"));
        TRY(write_text(crate_folder / "src" / "lib.rs", internals->second.text));
        TRY(write_manifest(crate_folder / "Cargo.toml",
                           toml::table{{"package", toml::table{{"name", "varneth-internals-" + id},
                                                               {"version", "0.0.0"},
                                                               {"edition", "2024"}}}}));
        // Each game crate the declarations name, then the game client itself: every one
        // must be exposed by the prebuilt game and linked the way the API closure allows.
        std::vector<std::string> crates;
        // Taking varneth_client out and adding it again at the end puts it in the list exactly
        // once: varneth_client and varneth_world become varneth_world and varneth_client, and an
        // empty list becomes varneth_client alone.
        std::ranges::copy_if(internals->second.crates, std::back_inserter(crates),
                             [](auto const& crate) { return crate != "varneth_client"; });
        crates.emplace_back("varneth_client");
        CratePlan internals_bindings;
        for (auto const& crate : crates) {
            auto library = TRY(native_prebuilt::facade_crate_extern(context.sdk / "deps", crate, context.identity));
            if (auto refused = native_mods::check_api_closure_linkage(id, crate, library)) {
                return fail(std::move(*refused));
            }
            internals_bindings.externs[crate] = library;
        }
        workspace.crates[crate_folder] = std::move(internals_bindings);
        workspace.members.push_back("native-internals/" + id);

        // Read back from disk because the loop above already wrote this manifest with the
        // rewritten dependencies and the lib table; building on an older copy would undo them.
        auto manifest = TRY(read_manifest(copy / "Cargo.toml"));
        if (manifest.contains("dependencies") && !manifest.get_as<toml::table>("dependencies")) {
            return fail(std::string("invalid dependencies"));
        }
        if (!manifest.contains("dependencies")) {
            manifest.insert("dependencies", toml::table{});
        }
        auto* dependencies = manifest.get_as<toml::table>("dependencies");
        for (auto const& use : mod.cargo.sdk_crates) {
            // Uses declared under a target table aren't added here, only those from the plain
            // dependencies. The path is written as seen from the mod's copy: up from native-api
            // and the mod's folder to the workspace, then down into native-internals.
            if (use.module == "internals" && !use.target) {
                dependencies->insert_or_assign(use.key, toml::table{{"path", "../../native-internals/" + id},
                                                                     {"package", "varneth-internals-" + id}});
            }
        }
        TRY(write_manifest(copy / "Cargo.toml", manifest));
        workspace.dependencies.insert_or_assign(
            fmt::format("mod_{}_internals", position),
            toml::table{{"path", "native-internals/" + id}, {"package", "varneth-internals-" + id}});
    }
    workspace.crates[copy] = std::move(bindings);
    workspace.members.push_back("native-api/" + id);
    return {};
}

// Cargo heeds a patch table only in the manifest at the workspace root, so it goes there and not
// into the mods' copies. It must be in place before the pins are refreshed, since it decides where
// the patched crates come from.
Result<void> write_patch_table(fs::path const& folder, toml::table const& patches) {
    auto manifest = TRY(read_manifest(folder / "Cargo.toml"));
    manifest.insert_or_assign("patch", patches);
    return write_manifest(folder / "Cargo.toml", manifest);
}

// The registry dependencies the mods' crate copies declare, by mod.
Result<std::vector<RegistryRequirement>> collect_registry_requirements(
    fs::path const& workspace, api_workspace::DeclaredSiblings const& siblings) {
    std::vector<RegistryRequirement> declarations;
    for (auto& each : TRY(api_workspace::check_native_api_manifests(workspace, siblings))) {
        declarations.push_back({each.crate_folder, each.name, each.version, std::move(each.requirement)});
    }
    return declarations;
}

// Runs the build tool as a step with its standard output kept.
Result<std::string> run_capturing(native_mods::ToolCommand command, std::string_view step, fs::path const& file) {
    // Truncating drops the output of an earlier query, which matters because the package graph can
    // be read twice in one build. The descriptor passes to the runner, which owns it from then on.
    // When the tool fails, its error is returned and the file isn't read.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return fail(base::system_error_text(errno));
    }
    TRY(native_mods::run_build_tool_into(std::move(command), step, base::UniqueFd(fd)));
    return read_text(file);
}

native_mods::ToolCommand metadata_command(Context const& context, fs::path const& workspace) {
    auto command = native_toolchain::cargo_command(context.request.toolchain, workspace, "metadata");
    // Offline keeps the query to what is already on disk. Filtering by the host's triple leaves
    // out packages that only other platforms need, so they neither count towards the approval nor
    // reach the shared package.
    command.args.insert(command.args.end(), {"--format-version", "1", "--offline", "--filter-platform",
                                             context.request.toolchain.host.triple});
    // The build's own folder, where Cargo keeps what it learnt of the compiler: each
    // query then starts without asking the compiler again.
    command.set("CARGO_TARGET_DIR", context.request.target.string());
    return command;
}

std::string metadata_step() { return std::string(i18n::tr("Reading the workspace's package graph")); }

Result<native_mods::Metadata> read_metadata_output(std::string const& output) {
    auto metadata = native_mods::read_cargo_metadata(output);
    if (!metadata) {
        return fail("Cargo metadata: {}", metadata.error());
    }
    return std::move(*metadata);
}

Result<native_mods::Metadata> query_cargo_metadata(Context const& context, fs::path const& workspace) {
    auto output = TRY(run_capturing(metadata_command(context, workspace), metadata_step(),
                                    workspace / "cargo-metadata.json"));
    return read_metadata_output(output);
}

// The query with its log lines held back, for running beside the fetch.
native_mods::HeldRun held_cargo_metadata(Context const& context, fs::path const& workspace) {
    auto file = workspace / "cargo-metadata.json";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        // An open failure is returned as a held run with a failed result and an empty log.
        // refresh_pins_and_read_graph then treats it like a query that failed beside the fetch and
        // runs the query once more.
        return {fail(base::system_error_text(errno)), {}};
    }
    return native_mods::run_build_tool_held(metadata_command(context, workspace), metadata_step(), base::UniqueFd(fd));
}

// The pins refreshed and the package graph read, as if one ran after the other. The
// query reads only the finished lock and, offline, what is already on disk, so it runs
// beside the fetch, its log lines kept back until the fetch's are written. It runs
// again after the fetch when it failed beside it (it may have missed a crate the fetch
// brought) or waited on Cargo's package lock, which alone it never would.
Result<native_mods::Metadata> refresh_pins_and_read_graph(Context const& context, RegistryPins const& pins,
                                                          fs::path const& workspace) {
    auto const& request = context.request;
    // Stays empty when the refresh never calls the function it is given; the query then runs after
    // it in the plain way.
    std::optional<native_mods::HeldRun> beside;
    auto refreshed = refresh_registry_pins(pins, request.toolchain, workspace, request.target,
                                           [&] { beside = held_cargo_metadata(context, workspace); });
    if (!refreshed) {
        // Alone, the query would not have run: it leaves no file behind.
        std::error_code ignored;
        fs::remove(workspace / "cargo-metadata.json", ignored);
        return fail(refreshed.error());
    }
    // A query that failed because the build was cancelled is not worth repeating, so its failure
    // is kept as the answer. A run is kept when it succeeded or was cancelled, and its log shows
    // no wait on the lock: a success that did wait is thrown away, log and all, and run again.
    bool stopped = beside && !beside->result && native_mods::build_cancel_probe().has_value();
    bool kept = beside && (beside->result || stopped) &&
                beside->log.find("Blocking waiting for file lock") == std::string::npos;
    // The lambda gives TRY somewhere to return to, so a failure from either way of reading the
    // graph passes through explain_update_failure below instead of leaving the function directly.
    Result<native_mods::Metadata> metadata = [&]() -> Result<native_mods::Metadata> {
        if (!kept) {
            return query_cargo_metadata(context, workspace);
        }
        TRY(native_mods::append_held_log(beside->log));
        TRY(beside->result);
        return read_metadata_output(TRY(read_text(workspace / "cargo-metadata.json")));
    }();
    if (!metadata) {
        return fail(explain_update_failure(pins, metadata.error()));
    }
    return metadata;
}

// Cargo starts such a source with registry+ and the index address. Path packages, such as the
// staged crate copies, have no source at all and so don't count.
bool is_registry_source(std::optional<std::string> const& source) {
    return source && source->starts_with("registry+");
}

bool has_target_kind(native_mods::Package const& package, std::string_view kind) {
    return std::ranges::any_of(package.targets, [&](auto const& target) {
        return std::ranges::find(target.kind, kind) != target.kind.end();
    });
}

// Sums up what the approval is asked about: how many registry packages are in the graph, and which
// of them run code while compiling. A procedural macro that also has a build script adds one to
// the count and appears in both maps.
native_mods::RegistryPlan registry_compile_plan(native_mods::Metadata const& metadata) {
    native_mods::RegistryPlan plan;
    for (auto const& package : metadata.packages) {
        if (!is_registry_source(package.source)) {
            continue;
        }
        ++plan.crate_count;
        if (has_target_kind(package, "custom-build")) {
            plan.build_scripts[package.name] = package.version;
        }
        if (has_target_kind(package, "proc-macro")) {
            plan.proc_macros[package.name] = package.version;
        }
    }
    return plan;
}

// The packages that bring native libraries: those that declare `links`, and those the
// SDK names as the providers of the game's native libraries.
std::set<std::string> native_provider_packages(native_mods::Metadata const& metadata,
                                               std::vector<native_mods::NativeLink> const& links) {
    // Holds package ids, not names, so two versions of one crate stay apart. A package from the
    // SDK's list has to match in version as well as name.
    std::set<std::string> ids;
    for (auto const& package : metadata.packages) {
        bool listed = std::ranges::any_of(
            links, [&](auto const& link) { return link.name == package.name && link.version == package.version; });
        if (package.links || listed) {
            ids.insert(package.id);
        }
    }
    return ids;
}

// Keeps the last workspace beside the new one so that restore_unchanged_times can compare them.
// The older copy has to go first, because a folder can't be renamed over one that still has files
// in it. Asking for the status of the link itself also finds a link whose target is gone.
Result<void> rotate_workspace(fs::path const& workspace, fs::path const& old) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(old, error))) {
        fs::remove_all(old, error);
        TRY(io(error));
    }
    if (fs::exists(fs::symlink_status(workspace, error))) {
        fs::rename(workspace, old, error);
        TRY(io(error));
    }
    return make_folders(workspace);
}

// The manifest of each mod's crate copy in the workspace, in the mods' order.
std::vector<fs::path> native_api_manifests(fs::path const& base, std::vector<PrebuiltMod const*> const& mods) {
    std::vector<fs::path> manifests;
    for (auto const* mod : mods) manifests.push_back(base / "native-api" / mod->manifest.id / "Cargo.toml");
    return manifests;
}

// The shared package: every package of the game's locked graph that the mods' trees
// reach, at its exact version, linked once for all of them.
Result<bool> write_registry_package(Context const& context, Workspace& workspace,
                                    std::vector<PrebuiltMod const*> const& mods, native_mods::Metadata const& metadata,
                                    LockGraph const& game_lock) {
    // With a single mod there is nobody to share with, and its crates are linked into its own
    // library.
    if (mods.size() < 2) {
        return false;
    }
    // Tells whether the game was built with this package. A package with a source must match the
    // game's lock in name and exact version. One without a source is a path package, and counts
    // when its manifest really lies in the SDK, as those brought in by the SDK's patches do; the
    // mods' own copies lie in the workspace and don't.
    auto is_release = [&](native_mods::Package const& package) {
        if (!package.source) {
            std::error_code error;
            auto canonical = fs::canonical(package.manifest_path, error);
            return !error && inside(canonical, context.sdk);
        }
        return std::ranges::any_of(game_lock.registry, [&](auto const& each) {
            return each.first.name == package.name && each.first.version.text() == package.version;
        });
    };
    // These maps point into the metadata, so it must stay unchanged while they are in use. The
    // caller replaces its metadata only after this function returns.
    std::map<std::string, native_mods::Package const*> by_id;
    for (auto const& package : metadata.packages) {
        by_id[package.id] = &package;
    }
    std::map<std::string, native_mods::Node const*> nodes;
    for (auto const& node : metadata.resolve.nodes) {
        nodes[node.id] = &node;
    }
    auto manifests = native_api_manifests(workspace.folder, mods);
    std::vector<std::string> reached;
    std::set<std::size_t> sharing;
    // Reach follows the held package graph's normal edges, those linked into a library: no second tool query.
    for (std::size_t position = 0; position < mods.size(); ++position) {
        // A staged mod the metadata doesn't hold would leave its packages out of the
        // shared one.
        auto member = TRY(find_staged_package(metadata, manifests[position]));
        // Begins empty for each mod. With one set for all, a package that the first mod reached
        // would be skipped for the second, which would then be missing from the sharing set and
        // never link the shared library.
        std::set<std::string> seen;
        std::vector<std::string> stack{member->id};
        while (!stack.empty()) {
            auto id = stack.back();
            stack.pop_back();
            if (!seen.insert(id).second) {
                continue;
            }
            auto node = nodes.find(id);
            if (node == nodes.end()) {
                continue;
            }
            for (auto const& dependency : node->second->deps) {
                // Cargo's metadata leaves the kind null for a normal dependency and names the dev
                // and build ones. One that is both normal and build still passes, since a single
                // normal entry is enough.
                bool normal = std::ranges::any_of(dependency.dep_kinds, [](auto const& kind) { return !kind.kind; });
                if (!normal) {
                    continue;
                }
                auto package = by_id.find(dependency.pkg);
                if (package != by_id.end() && is_release(*package->second)) {
                    sharing.insert(position);
                    if (std::ranges::find(reached, dependency.pkg) == reached.end()) {
                        reached.push_back(dependency.pkg);
                    }
                }
                // The walk goes on through packages the game doesn't have. If a mod uses crate a,
                // unknown to the game, and a uses crate b, which the game has, then b is still
                // found.
                stack.push_back(dependency.pkg);
            }
        }
    }
    if (reached.empty()) {
        return false;
    }
    // In name and version order, so a package keeps its key from one build to the next.
    std::ranges::sort(reached, [&](auto const& a, auto const& b) {
        // Versions are compared as text, so 0.10.0 comes before 0.9.0. That does no harm here: the
        // order only has to be the same each time.
        return std::tie(by_id[a]->name, by_id[a]->version) < std::tie(by_id[b]->name, by_id[b]->version);
    });
    // Both the lock and the mods are checked before anything is written. A mod library of this
    // name would produce the same file name in the release folder as the shared library.
    auto reserved = [&] {
        return fail(i18n::tr_with("The registry dependency library needs the reserved name {name}",
                                  {{"name", std::string(k_shared_package)}}));
    };
    for (auto const& [identity, entry] : game_lock.registry) {
        if (identity.name == k_shared_package) {
            return reserved();
        }
    }
    for (auto const* mod : mods) {
        if (native_mods::cargo_lib_name(mod->cargo) == k_shared_package) {
            return reserved();
        }
    }
    // The root manifest is already written and doesn't list this package. Cargo treats a path
    // dependency inside the workspace folder as a member, so it joins the build once a mod's copy
    // depends on it below.
    auto folder = workspace.folder / std::string(k_shared_package);
    TRY(make_folders(folder / "src"));
    toml::table dependencies;
    auto source = native_prebuilt::fill_native_build_template(context.entry_template, {}, context.identity.commit,
                                                              k_shared_package, "0", {});
    for (std::size_t at = 0; at < reached.size(); ++at) {
        auto const& package = *by_id[reached[at]];
        // The package field lets two versions of one crate stand side by side under different
        // keys, such as dependency_0 and dependency_1. The = sign pins the exact version, and
        // default features are off so that this package turns on nothing that the mods' trees
        // didn't ask for.
        toml::table entry{{"package", package.name},
                          {"version", "=" + package.version},
                          {"default-features", false}};
        if (!package.source) {
            entry.insert("path", base::utf8_lossy(package.manifest_path.parent_path().string()));
        }
        auto key = fmt::format("dependency_{}", at);
        dependencies.insert(key, std::move(entry));
        // Without a mention in the source, rustc wouldn't link a dependency at all. Binding it to
        // an underscore links it without bringing a name into scope.
        source += "\nextern crate " + key + " as _;";
    }
    toml::table manifest{{"package", toml::table{{"name", std::string(k_shared_package)},
                                                 {"version", "0.0.0"},
                                                 {"edition", "2024"}}},
                         {"lib", toml::table{{"crate-type", string_array({"dylib"})}}},
                         {"dependencies", std::move(dependencies)}};
    TRY(write_manifest(folder / "Cargo.toml", manifest));
    TRY(write_text(folder / "src" / "lib.rs", source));

    for (auto position : sharing) {
        auto const& path = manifests[position];
        auto copy = TRY(read_manifest(path));
        // Must come out as the place prepare_mod wrote to: for a root of src/lib.rs that is
        // src/__varneth_entry.rs in the mod's copy. Adding the link there leaves the mod's own
        // source as it is.
        auto entry_file = path.parent_path() / fs::path(library_root_of(copy)).parent_path() / "__varneth_entry.rs";
        std::string alias;
        // Looks for the first free number, in the plain dependencies and in those of each target:
        // a mod that already declares __varneth_registry_deps_0 gets __varneth_registry_deps_1.
        // The search ends because a manifest holds a finite number of keys.
        for (std::size_t n = 0;; ++n) {
            alias = fmt::format("__varneth_registry_deps_{}", n);
            bool taken = declares_dependency_key(alias, copy);
            if (auto const* targets = copy.get_as<toml::table>("target")) {
                for (auto const& [key, value] : *targets) {
                    if (auto const* section = value.as_table()) {
                        taken = taken || declares_dependency_key(alias, *section);
                    }
                }
            }
            if (!taken) {
                break;
            }
        }
        if (copy.contains("dependencies") && !copy.get_as<toml::table>("dependencies")) {
            return fail(std::string("invalid dependencies"));
        }
        if (!copy.contains("dependencies")) {
            copy.insert("dependencies", toml::table{});
        }
        copy.get_as<toml::table>("dependencies")
            ->insert_or_assign(alias, toml::table{{"path", fmt::format("../../{}", k_shared_package)},
                                                  {"package", std::string(k_shared_package)}});
        TRY(write_manifest(path, copy));
        auto entry = TRY(read_text(entry_file));
        TRY(write_text(entry_file, entry + "\nextern crate " + alias + " as _;\n"));
    }
    workspace.crates[folder] = CratePlan{{{"mod_api", TRY(sdk_library(context.sdk, "mod_api", "varneth_patch"))}},
                                        registry_link_args()};
    return true;
}

// The game crates the mixins tool patched join the workspace: each depends on the
// crate copies of the mods whose rows it calls into, sees the game's facade crates,
// and is turned on with every game feature so it compiles as the game did.
Result<void> add_patched_crates(Context const& context, Workspace& workspace,
                                native_prebuilt::MixinPatch const& patch) {
    // The facade is looked up and checked once, before any manifest is written, and each patched
    // crate then gets a copy of the same bindings.
    auto facade = TRY(native_prebuilt::facade_crate_externs(context.sdk, context.identity));
    CratePlan bindings;
    for (auto const& [crate, library] : facade) {
        if (auto refused = native_mods::check_api_closure_linkage("varneth_patch", crate, library)) {
            return fail(std::move(*refused));
        }
        bindings.externs[crate] = library;
    }
    auto const patch_folder = patch.root.filename().string();
    for (auto const& crate : patch.crates) {
        toml::table dependencies;
        for (auto const* mod : patch.mods) {
            // The key is the mod's library name, so patched code can name the mod's crate
            // directly, while the package field keeps the name from its manifest. The path is
            // absolute because these crates lie deeper in the workspace than the mods' copies.
            dependencies.insert_or_assign(native_mods::cargo_lib_name(mod->cargo),
                                          toml::table{{"path", (workspace.folder / "native-api" / mod->manifest.id).string()},
                                                      {"package", mod->cargo.package_name}});
        }
        toml::table features;
        // Declares each game feature with nothing behind it. Cargo refuses to turn on a feature
        // that a package doesn't declare, and the root's dependency on this crate turns them all
        // on.
        for (auto const& feature : context.identity.game_features) {
            features.insert_or_assign(feature, toml::array{});
        }
        auto folder = patch.root / crate;
        TRY(write_manifest(folder / "Cargo.toml",
                           toml::table{{"package", toml::table{{"name", crate}, {"version", "0.0.0"}, {"edition", "2024"}}},
                                       {"lib", toml::table{{"path", "src/lib.rs"}}},
                                       {"dependencies", std::move(dependencies)},
                                       {"features", std::move(features)}}));
        workspace.crates[folder] = bindings;
        // Holds only while the patch's root is a folder directly under fnr, the folder
        // build_registry_mods hands to prepare_mixin_patch. The member path and the folder used as
        // the key in the crates map must name the same crate.
        auto member = fmt::format("fnr/{}/{}", patch_folder, crate);
        workspace.members.push_back(member);
        workspace.dependencies.insert_or_assign(
            crate, toml::table{{"path", member}, {"features", string_array(context.identity.game_features)}});
    }
    // The patch folder's own workspace would claim its crates; they belong to this one.
    std::error_code ignored;
    fs::remove(patch.root / "Cargo.toml", ignored);
    fs::remove(patch.root / "Cargo.lock", ignored);
    return {};
}

// The compiler plan of the run: the pinned compiler and target, the player's own
// compiler wrappers (they still run, behind the launcher), the SDK's search folders and
// each planned crate's bindings.
native_mods::Plan registry_plan_inputs(native_toolchain::RustToolchain const& toolchain, fs::path const& sdk,
                                       std::map<fs::path, CratePlan> const& crates) {
    native_mods::Plan plan;
    plan.rustc = native_toolchain::toolchain_rustc_path(toolchain);
    plan.target = toolchain.host.triple;
    // Read from this process's environment, since run_and_collect puts the launcher into
    // RUSTC_WRAPPER for the build and the earlier value would otherwise be lost.
    if (auto wrapper = base::env_value("RUSTC_WRAPPER")) {
        plan.cache_wrapper = *wrapper;
    }
    if (auto wrapper = base::env_value("RUSTC_WORKSPACE_WRAPPER")) {
        plan.workspace_wrapper = *wrapper;
    }
    plan.search = {sdk / "deps", sdk / "host"};
    plan.native = sdk / "native";
    for (auto const& [folder, bindings] : crates) {
        plan.crates[native_mods::plan_crate_key(folder)] = bindings;
    }
    return plan;
}

// Compiles the workspace and returns the libraries to load: the SDK's runtime libraries first,
// then the mods in build order, the shared package if there is one, the root library, and last the
// native libraries that packages brought along. The messages are read and logged even when the
// build failed, so the outcome is held until then.
Result<std::vector<fs::path>> run_and_collect(Context const& context, Workspace const& workspace, bool shared,
                                              native_mods::Metadata const& metadata) {
    auto const& request = context.request;
    auto const& triple = request.toolchain.host.triple;
    auto command = native_toolchain::cargo_command(request.toolchain, workspace.folder, "build");
    // Locked makes Cargo fail rather than alter Cargo.lock, so what gets built is the graph
    // checked earlier. Naming the target puts the results under the triple's own folder, which the
    // release path below relies on.
    command.args.insert(command.args.end(), {"--workspace", "--lib", "--offline", "--locked", "--release", "--target",
                                             triple, "--target-dir", request.target.string(),
                                             "--message-format=json-render-diagnostics"});
    // Asked for by its presence alone: an empty value asks too.
    if (base::env_raw("VARNETH_NATIVE_CARGO_TIMINGS")) {
        command.args.push_back("--timings");
    }
    auto plan = registry_plan_inputs(request.toolchain, context.sdk, workspace.crates);
    auto plan_file = workspace.folder / "rustc-plan.json";
    TRY(write_text(plan_file, TRY(native_mods::write_rustc_plan(plan))));
    command.set("VARNETH_NATIVE_REGISTRY_RUSTC_PLAN", plan_file.string());
    command.set("RUSTC_WRAPPER", request.launcher.string());
    // Setting or removing the variable makes the build's environment agree with the plan; a value
    // merely inherited would be one the plan doesn't mention.
    if (plan.workspace_wrapper) {
        command.set("RUSTC_WORKSPACE_WRAPPER", plan.workspace_wrapper->string());
    } else {
        command.remove("RUSTC_WORKSPACE_WRAPPER");
    }

    auto messages_file = workspace.folder / "cargo-messages.jsonl";
    int fd = ::open(messages_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return fail(base::system_error_text(errno));
    }
    if (request.progress) {
        request.progress({.kind = native_mods::NativeBuildProgress::Kind::CompilingModsOnPrebuilt});
    }
    auto ran = native_mods::run_build_tool_into(std::move(command), i18n::tr("Compiling registry mod libraries"),
                                                base::UniqueFd(fd));
    auto messages = TRY(native_mods::read_build_messages(messages_file));
    if (workspace.replacement) {
        TRY(native_mods::function_replacement_summary(*workspace.replacement));
    }
    // The whole messages reach the log before the outcome is looked at, so a failed
    // build leaves them all there.
    TRY(native_mods::append_native_build_log(TRY(read_text(messages_file))));
    if (!ran) {
        std::string rendered;
        for (auto const& each : messages.rendered_messages) {
            rendered += (rendered.empty() ? "" : "\n") + each;
        }
        auto text = ran.error() + "\n" + rendered;
        // These are rustc's codes for a trait bound that isn't met and for mismatched types. A mod
        // that mixes its own registry copy of a type with the SDK's sees just these, and the
        // compiler's text alone can look as if a type didn't match itself.
        if (text.find("E0277") != std::string::npos || text.find("E0308") != std::string::npos) {
            text += "\n\n" + std::string(i18n::tr(
                                 "SDK values keep the SDK's Rust crate identities. A registry-built copy of a trait or "
                                 "type is not interchangeable, even at the same version. Type mismatches are refused; "
                                 "SDK libraries are never substituted."));
        }
        return fail(std::move(text));
    }

    auto release = request.target / triple / "release";
    auto libraries = TRY(native_prebuilt::check_runtime_libraries(request.toolchain, context.identity, context.sdk));
    for (auto position : request.build_order) {
        auto const& mod = request.mods[position];
        auto library = release / native_mods::dylib_file_name(native_mods::cargo_lib_name(mod.cargo));
        TRY(native_mods::write_identity_files(library, context.identity.commit, mod.manifest.id, mod.manifest.version,
                                              native_mods::LibraryKind::Mod));
        libraries.push_back(library);
    }
    // The shared library exists only if write_registry_package made one; the root library is built
    // every time. Neither has a version of its own, so both are recorded with version 0.
    for (auto [crate, wanted] : {std::pair{k_shared_package, shared}, std::pair{std::string_view("varneth_patch"), true}}) {
        if (!wanted) {
            continue;
        }
        auto library = release / native_mods::dylib_file_name(crate);
        TRY(native_mods::write_identity_files(library, context.identity.commit, crate, "0",
                                              native_mods::LibraryKind::Patch));
        libraries.push_back(library);
    }
    auto providers = native_provider_packages(metadata, context.identity.native_links.value_or(
                                                            std::vector<native_mods::NativeLink>{}));
    auto outputs = TRY(collect_native_runtime_outputs(messages, providers, request.target));
    for (auto const& [name, path] : outputs) {
        // A native library may be built here under a file name that is already in the list. If the
        // bytes are the same, the listed file stays and nothing is added; if they differ the build
        // fails, since one name can't stand for two libraries.
        auto listed = std::ranges::find_if(libraries, [&](auto const& each) { return each.filename() == name; });
        if (listed == libraries.end()) {
            libraries.push_back(path);
            continue;
        }
        auto kept = TRY(read_text(*listed));
        auto built = TRY(read_text(path));
        if (kept != built) {
            return fail("Native runtime output {} conflicts with an immutable SDK library", path.string());
        }
    }
    return libraries;
}

}  // namespace

// Compares the path just as Cargo reports it, which is why the workspace folder is made canonical
// before the manifests' paths are formed. The returned pointer is into the metadata and holds only
// as long as that isn't replaced.
Result<native_mods::Package const*> find_staged_package(native_mods::Metadata const& metadata,
                                                                fs::path const& manifest) {
    auto found = std::ranges::find_if(metadata.packages, [&](auto const& each) { return each.manifest_path == manifest; });
    if (found == metadata.packages.end()) return fail("Cargo metadata: missing staged mod");
    return &*found;
}

// $ORIGIN lets the loader find dependencies in the library's own folder. Disabling the new tags
// writes the older RPATH form, which also applies to the dependencies of dependencies; RUNPATH
// would cover only the direct ones.
std::vector<std::string> registry_link_args() { return {"-Wl,--disable-new-dtags", "-Wl,-rpath,$ORIGIN"}; }

// The name must be given with underscores, since the manifest's keys are folded before comparing:
// a key of my-dep matches my_dep. Looks only at the table called dependencies, so target sections
// have to be passed in one by one. A missing table means no.
bool declares_dependency_key(std::string_view name, toml::table const& manifest) {
    auto const* dependencies = manifest.get_as<toml::table>("dependencies");
    if (!dependencies) {
        return false;
    }
    return std::ranges::any_of(*dependencies,
                               [&](auto const& entry) { return underscored(std::string(entry.first.str())) == name; });
}

// Cargo judges a path package by its files' times, and each build writes the workspace anew, so
// everything would look changed. Giving a file with the same bytes its old time lets Cargo reuse
// the earlier result. It has to run after the last manifest or source is written, and while the
// old workspace still exists.
Result<void> restore_unchanged_times(fs::path const& fresh, fs::path const& old) {
    std::error_code error;
    fs::directory_iterator it(fresh, error);
    TRY(io(error));
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        TRY(io(error));
        auto counterpart = old / it->path().filename();
        auto status = it->symlink_status(error);
        TRY(io(error));
        auto old_status = fs::symlink_status(counterpart, error);
        // The usual case is a file the old workspace didn't have. It keeps its fresh time, so
        // Cargo compiles what depends on it.
        if (error) {
            error.clear();
            continue;
        }
        if (fs::is_directory(status) && fs::is_directory(old_status)) {
            TRY(restore_unchanged_times(it->path(), counterpart));
            continue;
        }
        // The statuses don't follow links, so a link on either side is left alone, as is a name
        // that was a file before and is a folder now.
        if (!fs::is_regular_file(status) || !fs::is_regular_file(old_status)) {
            continue;
        }
        if (fs::file_size(it->path(), error) != fs::file_size(counterpart, error)) {
            continue;
        }
        TRY(io(error));
        auto a = TRY(read_text(it->path()));
        auto b = TRY(read_text(counterpart));
        if (a != b) {
            continue;
        }
        auto time = fs::last_write_time(counterpart, error);
        TRY(io(error));
        fs::last_write_time(it->path(), time, error);
        TRY(io(error));
    }
    // When stepping to the next entry fails, the iterator turns into the end and the loop stops,
    // so that error is seen only here.
    return io(error);
}

// Runs the whole build, from the permission check to the finished libraries. The refusals that
// depend on the request and the SDK's manifest come before the workspace is rotated, so a build
// refused there leaves the last workspace and its results untouched.
Result<RegistryBuildOutput> build_registry_mods(RegistryBuildRequest const& request) {
    // Native code runs only once the player allowed native mods: the consent about
    // registry crates never comes before that permission.
    TRY(native_mods::require_native_trust(false));
    auto identity = TRY(native_mods::read_prebuilt_manifest(request.sdk));
    if (!identity.registry_lock) {
        return fail(std::string(i18n::tr("The prebuilt SDK does not declare a locked registry graph; install an SDK "
                                         "that supports registry-bearing native mods")));
    }
    if (!identity.registry_patches) {
        return fail(std::string(i18n::tr("The prebuilt SDK does not declare game registry patches; install a newer SDK")));
    }
    std::error_code error;
    auto sdk = fs::canonical(request.sdk, error);
    TRY(io(error));
    auto patches = TRY(validated_patches(*identity.registry_patches, sdk));
    if (!identity.native_links) {
        return fail(std::string(i18n::tr("The prebuilt SDK does not declare native library providers; registry-bearing "
                                         "mods cannot be linked safely")));
    }
    Context context{request, identity, sdk, {}, {}, {}};

    std::vector<PrebuiltMod const*> mods;
    for (auto position : request.build_order) {
        mods.push_back(&request.mods[position]);
        context.packages.emplace(request.mods[position].manifest.id, request.mods[position].cargo.package_name);
    }
    auto index = TRY(native_prebuilt::read_mod_internals(sdk));
    for (auto const* mod : mods) {
        // Has three states: empty when the mod uses no internals, a failure that ends the build,
        // or the source for its internals crate. Declarations in the mod's manifest come first;
        // the crate's use of the module counts only when there are none.
        std::optional<native_prebuilt::InternalsResult> source;
        if (!mod->manifest.internals.empty()) {
            source = native_prebuilt::declared_internals_source(index, mod->manifest);
        } else if (mod->cargo.uses_sdk_module("internals")) {
            source = native_prebuilt::internals_declarations(index, mod->manifest);
        }
        if (source && !*source) {
            return fail(native_mods::internals_error_text(source->error()));
        }
        if (source) {
            context.internals[mod->manifest.id] = std::move(**source);
        }
    }
    // Cancelling is looked at before each costly or lasting stage: here ahead of replacing the
    // workspace, then ahead of the fetch, and again ahead of the compile.
    TRY(native_mods::check_build_cancelled());

    auto workspace_path = request.workspace;
    // A workspace called registry gets registry.old beside it. Both lie in one parent folder, so
    // the rename stays within it.
    auto old = fs::path(workspace_path).replace_extension("old");
    TRY(rotate_workspace(workspace_path, old));
    // Can only be made canonical once rotate_workspace has created the folder. Paths built from it
    // are later compared with those Cargo reports.
    Workspace workspace{fs::canonical(workspace_path, error), {}, {}, {}, {}, {}};
    TRY(io(error));
    context.entry_template = TRY(native_prebuilt::fill_mod_inventory_template(sdk / "native_mod_entry.rs.template"));
    for (std::size_t position = 0; position < mods.size(); ++position) {
        TRY(prepare_mod(context, workspace, *mods[position], position));
    }
    std::vector<std::string> redirects;
    auto patch = TRY(native_prebuilt::prepare_mixin_patch(request.toolchain, sdk, workspace.folder / "fnr", mods,
                                                          identity, request.mixins));
    if (patch) {
        TRY(add_patched_crates(context, workspace, *patch));
        redirects = patch->redirects;
        workspace.replacement = patch->timing;
    }

    // The root package links every mod and the game's host into one library.
    TRY(make_folders(workspace.folder / "src"));
    TRY(write_text(workspace.folder / "src" / "lib.rs",
                   native_prebuilt::fill_native_build_template(context.entry_template, {}, identity.commit,
                                                               "varneth_patch", "0", redirects) +
                       "\nextern crate varneth_mod_host as _;\n"));
    // Written only after the mods and the patched crates have added their members and
    // dependencies; an entry added to either list later would not reach Cargo.
    toml::table root{{"package", toml::table{{"name", "varneth_patch"}, {"version", "0.0.0"}, {"edition", "2024"}}},
                     {"lib", toml::table{{"crate-type", string_array({"dylib"})}}},
                     {"workspace", toml::table{{"resolver", "2"}, {"members", string_array(workspace.members)}}},
                     {"dependencies", workspace.dependencies}};
    TRY(write_manifest(workspace.folder / "Cargo.toml", root));

    auto declarations = TRY(collect_registry_requirements(workspace.folder, workspace.siblings));
    std::vector<PinnedMod> pinned;
    for (auto const* mod : mods) {
        pinned.push_back({mod->manifest.id, mod->cargo.package_name, mod->cargo.folder});
    }
    auto pins = TRY(collect_registry_pins(*identity.registry_lock, pinned, declarations));
    share_patched_packages(pins, sdk_patch_registry_names(patches));
    TRY(write_patch_table(workspace.folder, patches));
    // Starts from an empty lock and adds the packages pinned by the mods' own locks. Cargo keeps
    // versions a lock already holds where they fit, so it begins from the mods' pins instead of
    // choosing newer releases. The pins must be shared with the SDK's patches before this text is
    // made from them.
    TRY(write_text(workspace.folder / "Cargo.lock",
                   TRY(lock_text_with_packages("version=4\npackage=[]\n", pins.mod_locks))));
    TRY(native_mods::check_build_cancelled());
    if (request.progress) {
        request.progress({.kind = native_mods::NativeBuildProgress::Kind::CheckingDependencyPins});
    }
    auto metadata = TRY(refresh_pins_and_read_graph(context, pins, workspace.folder));
    // Read after the refresh, so it shows the graph Cargo settled on. The parsed form is kept as
    // the state to compare with once the shared package is added.
    auto lock_text = TRY(read_text(workspace.folder / "Cargo.lock"));
    auto before = TRY(parse_cargo_lock(lock_text));
    TRY(verify_refreshed_lock(pins, before));
    // No mod may reach one of the game's own crates through the lock: those come from
    // the game, through its internals, never as a dependency.
    TRY(api_workspace::check_native_lock_graph(workspace.folder, lock_text, lock_package_names(pins.game_lock.local)));

    auto plan = registry_compile_plan(metadata);
    // A graph without registry crates needs no approval, and the callback isn't called. With one
    // crate or more, a missing callback counts as a refusal. This stands ahead of the compile
    // because build scripts and procedural macros run code during it.
    if (plan.crate_count > 0 && (!request.approve || !request.approve(plan))) {
        return fail(std::string(i18n::tr("Registry dependency compilation was not approved")));
    }

    auto shared = TRY(write_registry_package(context, workspace, mods, metadata, pins.game_lock));
    if (shared) {
        // The manifests changed, so the earlier graph no longer describes the workspace. This
        // query also lets Cargo enter the shared package in Cargo.lock; without that, the locked
        // build would stop on an outdated lock. The comparison then makes sure that sharing moved
        // no pinned package.
        metadata = TRY(query_cargo_metadata(context, workspace.folder));
        auto after = TRY(parse_cargo_lock(TRY(read_text(workspace.folder / "Cargo.lock"))));
        if (!same_graph_after_sharing(before, after, k_shared_package)) {
            return fail(std::string(i18n::tr("Sharing registry dependencies changed the pinned package graph")));
        }
    }
    // The root library links the whole prebuilt game, so it gets each of the game's externs, and
    // each one passes the same linkage check as the mods' libraries.
    CratePlan root_bindings{{}, registry_link_args()};
    auto externs = TRY(native_prebuilt::prebuilt_game_externs(sdk / "deps"));
    for (auto const& [crate, library] : externs) {
        if (auto refused = native_mods::check_api_closure_linkage("varneth_patch", crate, library)) {
            return fail(std::move(*refused));
        }
        root_bindings.externs[crate] = library;
    }
    workspace.crates[workspace.folder] = std::move(root_bindings);

    // The last point at which the times can be set: the manifests and sources are final and Cargo
    // hasn't looked at them yet. A first build has no old workspace and skips this. Dropping the
    // old one loses nothing, since the current workspace takes its place on the next build.
    if (fs::exists(fs::symlink_status(old, error))) {
        TRY(restore_unchanged_times(workspace.folder, old));
        fs::remove_all(old, error);
        TRY(io(error));
    }
    TRY(native_mods::check_build_cancelled());
    auto libraries = TRY(run_and_collect(context, workspace, shared, metadata));
    return RegistryBuildOutput{sdk / "bin" / "varneth-client", std::move(libraries)};
}

// Wraps the terminal question in the callback type the request expects, for callers without a
// screen of their own to ask on.
RegistryApproval terminal_registry_approval() {
    return [](native_mods::RegistryPlan const& plan) { return native_mods::answer_registry_consent_cli(plan); };
}

}  // namespace varneth::native_registry
