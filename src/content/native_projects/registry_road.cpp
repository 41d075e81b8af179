#include "content/native_projects/registry_road.hpp"

#include <system_error>

#include "base/process.hpp"
#include "content/native_prebuilt/prebuilt_game.hpp"
#include "content/native_registry/registry_build.hpp"

namespace varneth::native_projects {

namespace fs = std::filesystem;

Result<native_prebuilt::PrebuiltBuild> run_registry_road(RegistryRoadInputs const& inputs) {
    if (inputs.cancelled) TRY(inputs.cancelled());
    // The registry build reads the game as one folder, as the prebuilt road compiles
    // against it: the slices merged afresh, so nothing of an older game stays.
    auto game = inputs.build_folder / "prebuilt-package";
    {
        std::error_code ignored;
        fs::remove_all(game, ignored);
    }
    for (auto const& slice : {inputs.slices.runtime, inputs.slices.api, inputs.slices.engine}) {
        TRY(native_prebuilt::merge_prebuilt_slice(slice, game));
    }
    if (inputs.cancelled) TRY(inputs.cancelled());
    native_registry::RegistryBuildRequest request{inputs.toolchain,
                                                  game,
                                                  inputs.build_folder / "registry",
                                                  inputs.build_folder / "registry-target",
                                                  inputs.mods,
                                                  inputs.order,
                                                  // The build tool starts the launcher itself as its compiler wrapper.
                                                  base::launcher_exe_path(),
                                                  inputs.consent,
                                                  inputs.progress,
                                                  inputs.server,
                                                  inputs.mixins};
    auto built = TRY(native_registry::build_registry_mods(request));
    return native_prebuilt::PrebuiltBuild{std::move(built.program), std::move(built.libraries)};
}

}  // namespace varneth::native_projects
