/*
 * Bundles the tools folder, a tool fetcher and a game source fetcher into the services a mixins
 * build calls on demand. Making the bundle fetches nothing; the work and its errors come when a
 * function in it is called.
 */
#include "content/native_projects/mixin_services.hpp"

#include <atomic>

#include "content/native_mods/build_log.hpp"
#include "content/native_projects/game_source.hpp"
#include "content/native_projects/mixins_tool.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

namespace {
// Atomic, so it can be set on one thread while a build reads it on another.
std::atomic<bool> s_from_source{false};
}  // namespace

void set_mixins_from_source(bool from_source) {
    s_from_source = from_source;
}

native_prebuilt::MixinServices standard_mixin_services(std::string revision) {
    auto sources = MixinsSources::standard();
    auto tools = mixins_tools_folder(revision, sources.pin.patch);
    // Captures copies, because the function outlives this call.
    auto fetch = [revision, tools, sources]() -> Result<native_prebuilt::ToolFetched> {
        if (revision != sources.pin.revision) {
            return fail(i18n::tr_with("The mods ask for mixins tool revision {rev}, which this launcher doesn't pin.",
                                      {{"rev", revision}}));
        }
        // Without a pinned toolchain for this computer, the Linux triple stands in as the target.
        auto host = native_toolchain::pinned_rust_toolchain();
        std::string target = host ? host->triple : "x86_64-unknown-linux-gnu";
        // Read once per fetch, so both uses below agree even if the setting changes meanwhile.
        bool from_source = s_from_source;
        if (!from_source &&
            TRY(fetch_prebuilt_mixins_tool(sources, tools, target)) == PrebuiltTool::Installed) {
            return native_prebuilt::ToolFetched::Downloaded;
        }
        // Reached only for a source build, so an installed prebuilt tool never requires the
        // toolchain.
        auto toolchain = TRY(native_toolchain::ensure_pinned_toolchain());
        // Asked for by the user, the source build needs no notice that no prebuilt exists.
        TRY(build_mixins_tool_from_source(sources, !from_source, target, toolchain, tools));
        return native_prebuilt::ToolFetched::Built;
    };
    auto source = [](std::string_view commit) {
        return fetch_game_source(GameSourcePlace::standard(), commit,
                                 [] { return native_mods::check_build_cancelled(); });
    };
    return {tools, fetch, source};
}

}  // namespace varneth::native_projects
