#include "content/native_projects/internals_sync.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/files.hpp"
#include "content/native_mods/copy_folders.hpp"
#include "content/native_mods/mod_rules.hpp"
#include "content/native_mods/native_trust.hpp"
#include "content/native_prebuilt/internals_module.hpp"
#include "content/native_projects/discovery.hpp"
#include "content/native_projects/native_projects.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_marker = "varneth-internal:";

bool starts_with_path(fs::path const& path, fs::path const& folder) {
    auto whole = path.lexically_normal();
    auto prefix = folder.lexically_normal();
    auto [left, right] = std::mismatch(whole.begin(), whole.end(), prefix.begin(), prefix.end());
    // A trailing separator of the prefix reads as an empty last component.
    return right == prefix.end() || (std::next(right) == prefix.end() && right->empty());
}

bool same_folder(fs::path const& left, fs::path const& right) {
    return starts_with_path(left, right) && starts_with_path(right, left);
}

tl::unexpected<NativeError> sync_message(std::string text) {
    return tl::unexpected(NativeError{NativeError::Kind::Message, std::move(text)});
}

}  // namespace

bool span_in_crate(native_mods::Span const& span, fs::path const& crate, fs::path const& stage) {
    for (auto const* current = &span; current; current = current->expansion ? &current->expansion->span : nullptr) {
        fs::path file(current->file_name);
        if (file.is_relative()) {
            file = stage / file;
        }
        if (starts_with_path(file, crate)) {
            return true;
        }
    }
    return false;
}

CheckMessage classify_check_message(std::string_view line, fs::path const& crate, fs::path const& stage) {
    auto message = native_mods::read_cargo_message(line);
    if (!message || message->reason != "compiler-message" || !message->message) {
        return std::monostate{};
    }
    auto const& diagnostic = *message->message;
    if (diagnostic.level == "error") {
        return CompileError{diagnostic.rendered.value_or(diagnostic.message)};
    }
    if (!message->manifest_path || !same_folder(message->manifest_path->parent_path(), crate)) {
        return std::monostate{};
    }
    if (!diagnostic.code || diagnostic.code->code != "deprecated") {
        return std::monostate{};
    }
    auto in_crate = std::ranges::any_of(diagnostic.spans, [&](native_mods::Span const& span) {
        return span_in_crate(span, crate, stage);
    });
    if (!in_crate) {
        return std::monostate{};
    }
    auto at = diagnostic.message.rfind(k_marker);
    if (at == std::string::npos) {
        return std::monostate{};
    }
    auto rest = std::string_view(diagnostic.message).substr(at + k_marker.size());
    auto colon = rest.find(':');
    if (colon == std::string_view::npos) {
        return std::monostate{};
    }
    return UsedInternal{std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 1))};
}

Result<std::vector<mod_package::manifest::ListedInternal>> resolve_internal_uses(
    mod_package::manifest::ListedInternals const& index, std::string_view mod, std::set<UsedInternal> const& uses) {
    std::vector<mod_package::manifest::ListedInternal> listed;
    for (auto const& use : uses) {
        if (use.kind == "mod") {
            continue;
        }
        bool gated = false;
        mod_package::manifest::ListedInternal const* found = nullptr;
        for (auto const& entry : index) {
            if (entry.path != use.path || entry.kind != use.kind || entry.shape_only) {
                continue;
            }
            if (!entry.cfg.empty()) {
                gated = true;
                continue;
            }
            found = &entry;
            break;
        }
        if (found) {
            listed.push_back(*found);
            continue;
        }
        // Formatted directly: the sync's caller prints these for the mod's author.
        if (gated) {
            return fail("E_INTERNAL_GATED: {} uses {}, which exists only under a cfg; target-specific internals aren't "
                        "supported.",
                        mod, use.path);
        }
        return fail("E_INTERNAL_MISSING: {} uses {}, which this game doesn't have; run cargo varneth-mod internals "
                    "sync to discover this pin's used internals.",
                    mod, use.path);
    }
    return listed;
}

Result<void> prepare_stage(fs::path const& game, fs::path const& stage) {
    std::error_code error;
    if (fs::is_directory(stage, error)) {
        fs::copy_file(game / "Cargo.toml", stage / "Cargo.toml", fs::copy_options::overwrite_existing, error);
        if (error) {
            return fail(error.message());
        }
    } else {
        auto fresh = fs::path(stage).replace_extension("new");
        fs::remove_all(fresh, error);
        if (error) {
            return fail(error.message());
        }
        TRY(native_mods::mirror_folder(game, fresh));
        fs::rename(fresh, stage, error);
        if (error) {
            return fail(error.message());
        }
    }
    for (auto name : {"native-api", "native-internals", "crates/native-game"}) {
        fs::remove_all(stage / name, error);
        if (error) {
            return fail(error.message());
        }
    }
    return {};
}

tl::expected<std::vector<mod_package::manifest::ListedInternal>, NativeError> internals_sync(
    fs::path const& folder, GameSourcePlace const& place) {
    if (!native_mods::native_trust_setting()) {
        return tl::unexpected(NativeError{NativeError::Kind::NotTrusted, {}});
    }
    auto discovered = discover_native_project(folder, place);
    if (!discovered) {
        return sync_message(discovered.error());
    }
    auto project = read_native_project(folder);
    if (!project) {
        return sync_message(project.error());
    }
    if (!*project) {
        return sync_message(i18n::tr_with("{path} is not a native mod project.", {{"path", folder.string()}}));
    }
    auto manifest = native_mods::load_mod_manifest((*project)->name, folder);
    if (!manifest) {
        return sync_message(native_mods::cargo_manifest_error_text(manifest.error()));
    }
    auto discovery = discovered->game.parent_path();
    if (discovery.empty()) {
        return sync_message("invalid discovery cache");
    }
    auto stage = discovery / "stage";
    if (auto prepared = prepare_stage(discovered->game, stage); !prepared) {
        return sync_message(prepared.error());
    }
    auto index = native_prebuilt::read_mod_internals(stage);
    if (!index) {
        return sync_message(index.error());
    }
    // FIXME: the check compiles the mod inside the game's API closure, which the
    // mod-API generator's closure writer makes; until it lands the sync stops here.
    return sync_message(std::string(i18n::tr("Building the API closure isn't built yet.")));
}

}  // namespace varneth::native_projects
