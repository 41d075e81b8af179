#include "mod_package/native/native_crates.hpp"

#include <fmt/core.h>

#include "archives/zip_archive.hpp"
#include "mod_package/manifest/entry_name.hpp"

namespace varneth::mod_package::native {

namespace {

using base::toml::Table;
using base::toml::Value;

constexpr std::string_view k_sdk_crates[] = {"varneth-mod-api", "varneth-mod-points", "varneth-internals"};

Table const* table_at(Table const& table, std::string_view key) {
    auto const* entry = table.find(key);
    return entry ? entry->value.as_table() : nullptr;
}

}  // namespace

std::string dependency_crate(std::string_view key, Value const& value) {
    if (auto const* table = value.as_table()) {
        if (auto const* package = table->find("package")) {
            if (auto const* name = package->value.as_string()) {
                return *name;
            }
        }
    }
    return std::string(key);
}

std::optional<std::string> sdk_source_error(std::string_view key, std::string_view crate, Value const& value) {
    std::string expected = fmt::format(".varneth/sdk/api/crates/{}", crate);
    std::string reason;
    Table const* table = value.as_table();
    auto has = [&](std::string_view name) { return table && table->find(name); };
    if (has("git")) {
        reason = "the SDK is no longer named by git";
    } else if (auto named = [&]() -> std::optional<std::string_view> {
                   for (std::string_view name : {"registry", "registry-index", "branch", "tag", "rev", "workspace"}) {
                       if (has(name)) {
                           return name;
                       }
                   }
                   return std::nullopt;
               }()) {
        reason = fmt::format("{} does not name the SDK", *named);
    } else if (has("path")) {
        auto const* path = table->find("path")->value.as_string();
        if (path && *path == expected) {
            return std::nullopt;
        }
        reason = fmt::format("the path must be \"{}\", the pinned SDK the mod tool fetches", expected);
    } else {
        reason = fmt::format(
            "a version names no source, so Cargo would take {} from crates.io, where anyone can publish that name",
            crate);
    }
    return fmt::format(
        "E_SDK_SOURCE: {0}: {1}; write {0} = {{ path = \"{2}\" }}, then any cargo varneth-mod command fetches the "
        "pinned SDK there",
        key, reason, expected);
}

Result<bool> check_sdk_dependency(std::string_view key, Value const& value) {
    std::string crate = dependency_crate(key, value);
    bool sdk = false;
    for (auto name : k_sdk_crates) {
        sdk = sdk || crate == name;
    }
    if (!sdk) {
        return false;
    }
    if (auto error = sdk_source_error(key, crate, value)) {
        return fail(std::move(*error));
    }
    return true;
}

bool table_has_crate(Table const& dependencies, std::string_view crate) {
    for (auto const& entry : dependencies.entries) {
        if (dependency_crate(entry.key, entry.value) == crate) {
            return true;
        }
    }
    return false;
}

bool any_target_has_crate(Table const& cargo, std::string_view crate) {
    auto const* targets = table_at(cargo, "target");
    if (!targets) {
        return false;
    }
    for (auto const& target : targets->entries) {
        auto const* conditions = target.value.as_table();
        auto const* dependencies = conditions ? table_at(*conditions, "dependencies") : nullptr;
        if (dependencies && table_has_crate(*dependencies, crate)) {
            return true;
        }
    }
    return false;
}

bool depends_on_mod_api(Table const& cargo) {
    auto const* dependencies = table_at(cargo, "dependencies");
    return dependencies && table_has_crate(*dependencies, "varneth-mod-api");
}

std::optional<std::string> native_declaration_label(manifest::Manifest const& manifest, Table const* cargo) {
    if (auto const& native = manifest.native) {
        if (!native->mixin.empty()) {
            return "[[native.mixin]]";
        }
        if (!native->module.empty()) {
            return "[[native.module]]";
        }
        if (!native->bridge.empty()) {
            return "[[native.bridge]]";
        }
        if (!native->state.empty()) {
            return "[[native.state]]";
        }
        if (!native->loop.empty()) {
            return "[[native.loop]]";
        }
    }
    if (cargo) {
        auto const* dependencies = table_at(*cargo, "dependencies");
        if ((dependencies && table_has_crate(*dependencies, "varneth-internals")) ||
            any_target_has_crate(*cargo, "varneth-internals")) {
            return "internals";
        }
    }
    if (!manifest.internals.empty()) {
        return "internals";
    }
    return std::nullopt;
}

bool package_has_native_code(std::filesystem::path const& path) {
    auto archive = archives::ZipArchive::open(path);
    if (!archive) {
        return false;
    }
    for (std::size_t index = 0; index < (*archive)->size(); ++index) {
        if (manifest::is_native_code_entry((*archive)->name(index))) {
            return true;
        }
    }
    return false;
}

bool lacks_native_code(std::filesystem::path const& home, std::string_view install_path) {
    if (!install_path.starts_with("varneth-native-mods/") || !install_path.ends_with(".vmod")) {
        return false;
    }
    return !package_has_native_code(home / std::filesystem::path(install_path));
}

}  // namespace varneth::mod_package::native
