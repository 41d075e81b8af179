// Wiring the dependencies between native mods into the Cargo manifests the launcher
// generates: a native mod that needs another gets a path dependency on that mod's
// crate, and an optional one also a feature of the same name, so that the crate can
// ask whether the other mod is there. Edits happen on a copy; a refused request leaves
// the manifest as it was.
// Thread rule: a CargoManifest belongs to one thread; the functions keep nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_package/manifest/dependencies.hpp"

namespace varneth::mod_package::native {

// A Cargo manifest held for editing. Key order in tables is the TOML writer's own.
class CargoManifest {
public:
    // The TOML reader's message on a text that doesn't parse.
    static Result<CargoManifest> parse(std::string_view text);

    CargoManifest(CargoManifest&&) noexcept;
    CargoManifest(CargoManifest const&);
    ~CargoManifest();

    // The manifest written back as TOML text.
    std::string text() const;

    struct Tree;

private:
    explicit CargoManifest(std::unique_ptr<Tree> tree);

    std::unique_ptr<Tree> m_tree;

    friend Result<std::vector<std::string>, manifest::DependencyError> native_dependency_features(
        std::string_view, CargoManifest&, std::vector<struct WiringRequest> const&);
};

// One dependency to wire, with the crate of the mod it names; none when that mod has no
// native crate.
struct WiringRequest {
    manifest::NodeDependency dependency;
    std::optional<std::string> crate;
};

// Wires every request in order; the ids of the optional dependencies wired to a
// feature. Failures: "{mod} requires missing mod {id}{label}" for a required mod
// without a crate, "{mod}: dependency {id} conflicts with its Cargo manifest" when the
// manifest already names it (or its `dependencies`/`features` is no table).
Result<std::vector<std::string>, manifest::DependencyError> native_dependency_features(
    std::string_view mod_name, CargoManifest& cargo, std::vector<WiringRequest> const& requests);

}  // namespace varneth::mod_package::native
