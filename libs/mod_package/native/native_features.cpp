#include "mod_package/native/native_features.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <sstream>
#include <toml++/toml.h>

namespace varneth::mod_package::native {

struct CargoManifest::Tree {
    toml::table table;
};

namespace {

std::string normalised(std::string_view id) {
    std::string out(id);
    std::replace(out.begin(), out.end(), '-', '_');
    return out;
}

manifest::DependencyError conflict(std::string_view mod_name, std::string_view id) {
    return manifest::DependencyError{manifest::DependencyError::Kind::CargoManifestConflict,
                           fmt::format("{}: dependency {} conflicts with its Cargo manifest", mod_name, id)};
}

// The table under `key`, made empty when missing; nullptr when something else is there.
toml::table* ensure_table(toml::table& parent, std::string_view key) {
    if (!parent.contains(key)) {
        parent.insert(key, toml::table{});
    }
    return parent.get_as<toml::table>(key);
}

// Whether a feature already names the id, as itself, its "dep:" form or a feature of it.
bool features_name(toml::table const& features, std::string_view id) {
    if (features.contains(id)) {
        return true;
    }
    std::string const dep = fmt::format("dep:{}", id);
    std::string const sub = fmt::format("{}/", id);
    std::string const weak = fmt::format("{}?/", id);
    for (auto const& [name, value] : features) {
        auto const* list = value.as_array();
        if (list == nullptr) {
            continue;
        }
        for (auto const& element : *list) {
            auto const* text = element.as_string();
            if (text == nullptr) {
                continue;
            }
            std::string_view word = text->get();
            if (word == id || word == dep || word.starts_with(sub) || word.starts_with(weak)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

CargoManifest::CargoManifest(std::unique_ptr<Tree> tree) : m_tree(std::move(tree)) {}
CargoManifest::CargoManifest(CargoManifest&&) noexcept = default;
CargoManifest::CargoManifest(CargoManifest const& other) : m_tree(std::make_unique<Tree>(*other.m_tree)) {}
CargoManifest::~CargoManifest() = default;

Result<CargoManifest> CargoManifest::parse(std::string_view text) {
    try {
        return CargoManifest(std::make_unique<Tree>(Tree{toml::parse(text)}));
    } catch (toml::parse_error const& error) {
        return fail(std::string(error.description()));
    }
}

std::string CargoManifest::text() const {
    std::ostringstream out;
    out << m_tree->table;
    return out.str();
}

Result<std::vector<std::string>, manifest::DependencyError> native_dependency_features(
    std::string_view mod_name, CargoManifest& cargo, std::vector<WiringRequest> const& requests) {
    toml::table edited = cargo.m_tree->table;
    std::vector<std::string> wired;
    for (auto const& request : requests) {
        auto id = normalised(request.dependency.id);
        auto* dependencies = ensure_table(edited, "dependencies");
        if (dependencies == nullptr) {
            return tl::unexpected(conflict(mod_name, id));
        }
        for (auto const& [key, value] : *dependencies) {
            if (normalised(key.str()) == id) {
                return tl::unexpected(conflict(mod_name, id));
            }
        }
        if (request.crate) {
            // The TOML library keeps a table's keys sorted, so this prints as { optional, package, path }: Cargo reads either order.
            toml::table entry;
            entry.is_inline(true);
            entry.insert("path", fmt::format("../{}", id));
            entry.insert("package", *request.crate);
            if (request.dependency.optional) {
                entry.insert("optional", true);
            }
            dependencies->insert(id, std::move(entry));
        } else if (!request.dependency.optional) {
            return tl::unexpected(manifest::DependencyError{
                manifest::DependencyError::Kind::MissingDependency,
                fmt::format("{} requires missing mod {}{}", mod_name, id,
                            manifest::dependency_label(request.dependency.reason, request.dependency.url))});
        }
        if (!request.dependency.optional) {
            continue;
        }
        auto* features = ensure_table(edited, "features");
        if (features == nullptr || features_name(*features, id)) {
            return tl::unexpected(conflict(mod_name, id));
        }
        toml::array list;
        if (request.crate) {
            list.push_back(fmt::format("dep:{}", id));
            wired.push_back(id);
        }
        features->insert(id, std::move(list));
    }
    cargo.m_tree->table = std::move(edited);
    return wired;
}

}  // namespace varneth::mod_package::native
