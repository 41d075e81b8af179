#include "content/native_projects/registry_road.hpp"

#include <system_error>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "content/native_prebuilt/prebuilt_game.hpp"
#include "content/native_registry/registry_build.hpp"

namespace varneth::native_projects {

namespace fs = std::filesystem;

Result<native_prebuilt::PrebuiltBuild> run_registry_road(RegistryRoadInputs const& inputs) {
    if (inputs.cancelled) TRY(inputs.cancelled());
    auto start = TRY(native_prebuilt::start_prebuilt_compile(inputs.toolchain, inputs.slices, inputs.mods));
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
    // Keyed by the game's files, so a build for another game never picks up what the
    // build tool compiled against this one.
    auto folder = inputs.build_folder / start.key;
    TRY(base::create_folders(folder, FailureText::ReasonOnly));
    TRY(native_prebuilt::mark_compile_folder_used(folder));
    auto mods_folder = base::canonical_path(inputs.mods_folder);
    if (!mods_folder) {
        return fail(base::path_error(inputs.mods_folder, mods_folder.error()));
    }
    auto named = base::digest_hex(base::DigestKind::Sha256, base::utf8_lossy(mods_folder->string()));
    auto stage = folder / ("stage-" + named.substr(0, 16));
    if (inputs.cancelled) TRY(inputs.cancelled());
    native_registry::RegistryBuildRequest request{inputs.toolchain,
                                                  game,
                                                  stage,
                                                  folder / "target",
                                                  inputs.mods,
                                                  inputs.order,
                                                  // The build tool starts the launcher itself as its compiler wrapper.
                                                  base::launcher_exe_path(),
                                                  inputs.consent,
                                                  inputs.progress,
                                                  inputs.server,
                                                  inputs.mixins};
    auto built = TRY(native_registry::build_registry_mods(request));
    TRY(native_prebuilt::mark_compile_folder_used(folder));
    return native_prebuilt::PrebuiltBuild{std::move(built.program), std::move(built.libraries)};
}

}  // namespace varneth::native_projects
