/*
 * Compiles mods one after another, in the caller's order, against the separate runtime and api
 * slice folders. One context is carried through the loop: each finished library is entered in its
 * `compiled` map, which is where compile_mods_source_route looks for the dependencies of later
 * mods, so a dependency has to stand before its dependants in `order`. The first error ends the
 * run and is returned.
 */
#include "content/native_prebuilt/api_route.hpp"

#include <system_error>
#include <vector>

#include "content/native_mods/build_log.hpp"

namespace varneth::native_prebuilt {

Result<PrebuiltBuild> compile_mods_api_route(native_toolchain::RustToolchain const& toolchain,
                                             SliceFolders const& slices, fs::path const& output,
                                             std::span<PrebuiltMod const> mods, std::span<std::size_t const> order,
                                             ModProgress const& progress) {
    auto identity = TRY(native_mods::read_prebuilt_manifest(slices.runtime));
    std::error_code error;
    fs::create_directories(output, error);
    if (error) {
        return fail(error.message());
    }
    // The tool runs write into the build log, whose folder a fresh data folder lacks.
    fs::create_directories(native_mods::native_folder(), error);
    if (error) {
        return fail(error.message());
    }
    std::vector<native_mods::ModManifest> cargos;
    for (auto const& mod : mods) {
        cargos.push_back(mod.cargo);
    }
    CompileContext context{toolchain, slices.runtime, output, identity.commit,
                           TRY(mod_api_externs(slices.runtime / "deps", cargos)), {}, {}, {}};
    // A non-empty api_folders makes compile_mods_source_route hand rustc these folders, in this
    // order, instead of the search paths of a merged game, which include a native folder.
    context.api_folders = {slices.api / "deps", slices.api / "host", slices.runtime / "deps", output};

    std::vector<fs::path> built;
    for (std::size_t step = 0; step < order.size(); ++step) {
        auto const& mod = mods[order[step]];
        if (progress) {
            progress(mod.manifest.id, step + 1, order.size());
        }
        auto template_text = TRY(fill_mod_inventory_template(slices.api / "native_mod_entry.rs.template"));
        std::vector<TemplateMod> one{{mod.manifest.id, mod.manifest.version, mod.manifest.side()}};
        auto entry =
            fill_native_build_template(template_text, one, identity.commit, mod.manifest.id, mod.manifest.version, {});
        auto compiled = TRY(compile_mods_source_route(mod, context, entry));
        context.compiled[mod.manifest.id] = compiled.library;
        built.push_back(compiled.library);
    }

    // Reached with an empty `order` too, so the runtime is checked even when there is nothing to
    // compile.
    auto libraries = TRY(check_runtime_libraries(toolchain, identity, slices.runtime));
    libraries.insert(libraries.end(), built.begin(), built.end());
    return PrebuiltBuild{slices.runtime / "bin" / "varneth-client", std::move(libraries)};
}

}  // namespace varneth::native_prebuilt
