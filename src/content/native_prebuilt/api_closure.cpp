/*
 * Adds the selected mods and a generated binary crate to a staged Cargo workspace.
 * build_api_closure drives it: it turns down refused internals and fetches the entry template
 * first, then copies each selected mod under native-api, rewrites its manifest and adds an
 * internals crate where needed. On the way it gathers the game crate's dependencies, the
 * template's mods and the new workspace members in selection order. The game crate is written from
 * these, and the root manifest comes last. The first failing step ends the run with its message.
 */
#include "content/native_prebuilt/api_closure.hpp"

#include <algorithm>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "base/files.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_prebuilt {

namespace {

constexpr std::string_view k_closure_internals_package = "varneth-internals";

std::string internals_crate_folder(std::string_view id) { return fmt::format("native-internals/{}", id); }

// The mod's manifest, the game crate and the internals crate itself must agree on this name, so
// they all take it from here. The id keeps two mods apart, as Cargo wants distinct package names
// in one workspace.
std::string internals_crate_package(std::string_view id) { return fmt::format("varneth-internals-{}", id); }

Result<void> closure_make_folders(fs::path const& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return fail(error.message());
    }
    return {};
}

Result<void> closure_write_text(fs::path const& path, std::string_view text) {
    auto written = base::write_file_atomic(path, text, {.failure_text = FailureText::ReasonOnly});
    if (!written) {
        return fail(written.error());
    }
    return {};
}

// toml++ keeps no comments, so a manifest that was read and written back loses them.
std::string closure_document_text(::toml::table const& document) {
    std::ostringstream out;
    out << document << "\n";
    return out.str();
}

::toml::array closure_string_array(std::vector<std::string> const& items) {
    ::toml::array array;
    for (auto const& item : items) {
        array.push_back(item);
    }
    return array;
}

// The mod's Cargo.toml with its SDK dependencies led into the stage's own crates.
Result<void> closure_rewrite_sdk_dependencies(PrebuiltMod const& mod, ::toml::table& document) {
    auto const& id = mod.manifest.id;
    for (auto const& use : mod.cargo.sdk_crates) {
        auto* table = dependency_table_of(use, document);
        auto* current = table ? table->get(use.key) : nullptr;
        if (!current) {
            return fail("{}: dependency {} is not readable", id, use.key);
        }
        // The crate's name decides, not the key, since a mod may list the dependency under another
        // key.
        bool internals = use.crate_name == k_closure_internals_package;
        // Relative to native-api/{id}, which lies two folders below the stage.
        auto value = path_dependency(internals ? "../../" + internals_crate_folder(id)
                                               : fmt::format("../../crates/{}", use.crate_name));
        if (auto const* details = current->as_table()) {
            // Only these three settings move over. The old path and the version stay behind; Cargo
            // would hold a version against the crate found at the new path.
            for (auto key : {"package", "features", "default-features"}) {
                if (auto const* kept = details->get(key)) {
                    value.insert_or_assign(key, *kept);
                }
            }
        }
        // Must follow the loop, which may have carried over the SDK package's name; the mod's own
        // internals crate has another.
        if (internals) {
            value.insert_or_assign("package", internals_crate_package(id));
        }
        // An entry with a package setting reaches Rust code under its key. Left under the crate's
        // own name it would be seen as varneth_internals, so the key becomes internals; a key the
        // mod chose itself stays. value holds copies, so nothing is lost when the entry behind
        // current is erased.
        if (internals && use.key == k_closure_internals_package) {
            table->erase(use.key);
            table->insert_or_assign("internals", std::move(value));
        } else {
            table->insert_or_assign(use.key, std::move(value));
        }
    }
    return {};
}

std::string closure_underscored_to_package(std::string crate) {
    std::ranges::replace(crate, '_', '-');
    return crate;
}

}  // namespace

Result<void> write_toml_document(fs::path const& path, ::toml::table const& document) {
    auto written = closure_write_text(path, closure_document_text(document));
    if (!written) {
        return fail("{}: {}", path.string(), written.error());
    }
    return {};
}

Result<::toml::table> read_toml_table(fs::path const& path) {
    auto text = base::read_whole_file(path);
    if (!text) {
        return fail("{}: {}", path.string(), text.error());
    }
    try {
        return ::toml::parse(*text, path.string());
    } catch (::toml::parse_error const& error) {
        return fail("{}: {}", path.string(), error.description());
    }
}

::toml::table path_dependency(std::string_view path) {
    ::toml::table table{{"path", std::string(path)}};
    // Printed in braces on the dependency's line rather than as a section of its own, together
    // with the keys that callers add later.
    table.is_inline(true);
    return table;
}

::toml::table* dependency_table_of(native_mods::SdkCrateUse const& dependency, ::toml::table& document) {
    if (!dependency.target) {
        return document.get_as<::toml::table>("dependencies");
    }
    // The target, such as cfg(unix), is looked up as one key. get_as also gives null for an entry
    // of another type.
    auto* targets = document.get_as<::toml::table>("target");
    auto* target = targets ? targets->get_as<::toml::table>(*dependency.target) : nullptr;
    return target ? target->get_as<::toml::table>("dependencies") : nullptr;
}

bool has_official_crate(fs::path const& stage) {
    return base::is_regular_file_at(stage / "crates/varneth-official/Cargo.toml");
}

Result<void> write_internals_crate(fs::path const& stage, std::string_view id, InternalsSource const& source) {
    auto folder = stage / internals_crate_folder(id);
    TRY(closure_make_folders(folder / "src"));
    // [dependencies] has to come last, as the lines the loop appends must fall into that section.
    auto text = "[package]\nname = " + base::toml::basic_string(internals_crate_package(id)) +
                "\nversion = \"0.1.0\"\nedition = \"2024\"\n[lib]\nname = \"internals\"\n[dependencies]\n"
                "varneth-client = { path = \"../../crates/varneth-client\", default-features = false }\n";
    for (auto const& crate : source.crates) {
        // The client is listed above with its default features off; a second line for it would be
        // a duplicate key, which TOML refuses.
        if (crate == "varneth_client") {
            continue;
        }
        auto package = closure_underscored_to_package(crate);
        // The key keeps the underscores of the Rust name and the package gets hyphens:
        // varneth_mod_api leads to package and folder varneth-mod-api.
        text += crate + " = { package = " + base::toml::basic_string(package) + ", path = \"../../crates/" + package +
                "\" }\n";
    }
    TRY(closure_write_text(folder / "Cargo.toml", text));
    TRY(closure_write_text(folder / "src/lib.rs", source.text));
    return {};
}

Result<bool> build_api_closure(fs::path const& stage, std::span<PrebuiltMod const> mods,
                               std::span<std::vector<mod_package::native::WiringRequest> const> wiring,
                               std::span<std::size_t const> selected,
                               std::map<std::string, InternalsResult> const& internals) {
    if (selected.empty()) {
        return false;
    }
    // Points into internals instead of copying; null marks a refusal. The map is sorted by id, so
    // of two refusals the one with the lower id is reported, whatever the selection order.
    std::map<std::string, InternalsSource const*> requests;
    for (auto index : selected) {
        if (auto found = internals.find(mods[index].manifest.id); found != internals.end()) {
            requests[found->first] = found->second ? &*found->second : nullptr;
        }
    }
    for (auto const& [id, request] : requests) {
        if (!request) {
            return fail(native_mods::internals_error_text(internals.at(id).error()));
        }
    }
    auto template_text =
        TRY(fill_mod_inventory_template(stage / "crates/varneth-client/src/native_main.rs.template"));

    ::toml::table dependencies;
    for (auto name : {"varneth-client", "varneth-mod-api", "varneth-threads", "varneth-mod-package"}) {
        dependencies.insert(name, path_dependency(fmt::format("../{}", name)));
    }
    // The game crate's default feature turns varneth-client/default on again, so building that
    // crate without default features also reaches the client.
    dependencies.get_as<::toml::table>("varneth-client")->insert("default-features", false);

    std::vector<std::string> members;
    std::vector<TemplateMod> template_mods;
    // number is the place in the selection and names the dependency mod_{number}; selected[number]
    // is the index into mods and wiring. With selected = {1, 0}, mod_0 is mods[1].
    for (std::size_t number = 0; number < selected.size(); ++number) {
        auto const& mod = mods[selected[number]];
        auto const& id = mod.manifest.id;
        template_mods.push_back({id, mod.manifest.version, mod.manifest.side()});
        auto folder = "native-api/" + id;
        for (auto const& [relative, file] : mod.inputs) {
            auto destination = stage / folder / relative;
            TRY(closure_make_folders(destination.parent_path()));
            std::error_code error;
            fs::copy_file(file, destination, fs::copy_options::overwrite_existing, error);
            if (error) {
                return fail(error.message());
            }
        }

        // The features first, on the mod's own text: they only add the other mods'
        // entries, which the rewrite below leaves alone.
        auto cargo_text = TRY(base::read_whole_file(mod.cargo.folder / "Cargo.toml"));
        // native_dependency_features may change this manifest, so the table below is parsed from
        // cargo->text() and not from the text just read.
        auto cargo = mod_package::native::CargoManifest::parse(cargo_text);
        if (!cargo) {
            return fail("{}: {}", (mod.cargo.folder / "Cargo.toml").string(), cargo.error());
        }
        // wiring may be shorter than mods; a mod past its end has no requests.
        auto features = mod_package::native::native_dependency_features(
            id, *cargo, selected[number] < wiring.size() ? wiring[selected[number]]
                                                         : std::vector<mod_package::native::WiringRequest>{});
        if (!features) {
            return fail(features.error().text);
        }
        ::toml::table document;
        try {
            document = ::toml::parse(cargo->text());
        } catch (::toml::parse_error const& error) {
            return fail("{}: {}", (mod.cargo.folder / "Cargo.toml").string(), error.description());
        }
        TRY(closure_rewrite_sdk_dependencies(mod, document));
        TRY(write_toml_document(stage / folder / "Cargo.toml", document));

        ::toml::table entry{{"path", "../../" + folder}, {"package", mod.cargo.package_name}};
        entry.is_inline(true);
        if (!features->empty()) {
            entry.insert("features", closure_string_array(*features));
        }
        dependencies.insert_or_assign(fmt::format("mod_{}", number), std::move(entry));

        if (!mod.manifest.internals.empty() || mod.cargo.uses_sdk_module("internals")) {
            // Either condition needs a source in requests. Refusals have already ended the call,
            // so the pointer used below isn't null.
            auto request = requests.find(id);
            if (request == requests.end()) {
                return fail(i18n::tr_with("{mod} links the game's internals, but none were found for it.",
                                          {{"mod", id}}));
            }
            TRY(write_internals_crate(stage, id, *request->second));
            ::toml::table internals_entry{{"path", "../../" + internals_crate_folder(id)}, {"package", internals_crate_package(id)}};
            internals_entry.is_inline(true);
            dependencies.insert_or_assign(fmt::format("mod_{}_internals", number), std::move(internals_entry));
            members.push_back(internals_crate_folder(id));
        }
        members.push_back(folder);
    }

    auto crate = stage / "crates/native-game";
    TRY(closure_make_folders(crate / "src"));

    ::toml::table package{{"name", "varneth-native-game"},
                        {"version", "0.1.0"},
                        {"edition", "2024"},
                        {"publish", false},
                        {"build", "../varneth-client/build.rs"}};
    ::toml::table manifest{{"package", std::move(package)}};
    auto client = TRY(read_toml_table(stage / "crates/varneth-client/Cargo.toml"));
    // The game crate runs the client's build script, and Cargo gives a build script only the build
    // dependencies of the package it runs for, so they are copied over.
    if (auto const* build = client.get("build-dependencies")) {
        manifest.insert("build-dependencies", *build);
    }
    ::toml::table windows_build{{"winresource", "0.1"}};
    manifest.insert("target", ::toml::table{{"cfg(windows)", ::toml::table{{"build-dependencies", windows_build}}}});
    // The package is varneth-native-game, yet the binary built from it is called varneth-client.
    manifest.insert("bin", ::toml::array{::toml::table{{"name", "varneth-client"}, {"path", "src/main.rs"}}});
    bool official = has_official_crate(stage);
    // Optional behind the feature official, which is on by default. The same flag later adds the
    // feature and the call in main, so a stage without the crate gets none of them.
    if (official) {
        auto entry = path_dependency("../varneth-official");
        entry.insert("optional", true);
        dependencies.insert_or_assign("varneth-official", std::move(entry));
    }
    if (base::is_regular_file_at(stage / "crates/varneth-mod-host/Cargo.toml")) {
        auto entry = path_dependency("../varneth-mod-host");
        entry.insert("default-features", false);
        dependencies.insert_or_assign("varneth-mod-host", std::move(entry));
    }
    manifest.insert("dependencies", std::move(dependencies));
    ::toml::table features{{"default", ::toml::array{"varneth-client/default"}}};
    if (official) {
        features.get_as<::toml::array>("default")->push_back("official");
        features.insert("official", ::toml::array{"dep:varneth-official"});
    }
    manifest.insert("features", std::move(features));
    TRY(write_toml_document(crate / "Cargo.toml", manifest));

    auto main_text = fill_mod_entry_markers(template_text, template_mods);
    if (official) {
        std::string const head = "fn main() {";
        std::string const registered = head + "\n    #[cfg(feature = \"official\")]\n    varneth_official::register();";
        // The replacement begins with the text searched for, so the search goes on behind it;
        // starting at the same spot would find it again without end. After a hit at 0 it continues
        // at 78.
        for (auto at = main_text.find(head); at != std::string::npos; at = main_text.find(head, at + registered.size())) {
            main_text.replace(at, head.size(), registered);
        }
    }
    TRY(closure_write_text(crate / "src/main.rs", main_text));

    auto root = TRY(read_toml_table(stage / "Cargo.toml"));
    auto* workspace = root.get_as<::toml::table>("workspace");
    auto* listed = workspace ? workspace->get_as<::toml::array>("members") : nullptr;
    // Also reached when there is no workspace table or members isn't an array. By now the mods and
    // the game crate are written.
    if (!listed) {
        return fail(std::string("workspace has no members"));
    }
    listed->push_back("crates/native-game");
    for (auto const& member : members) {
        listed->push_back(member);
    }
    TRY(write_toml_document(stage / "Cargo.toml", root));
    return true;
}

}  // namespace varneth::native_prebuilt
