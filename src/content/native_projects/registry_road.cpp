#include "content/native_projects/registry_road.hpp"

#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

Result<native_prebuilt::PrebuiltBuild> run_registry_road(RegistryRoadInputs const&) {
    return fail(std::string(i18n::tr("Building native mods that need registry crates isn't built yet.")));
}

}  // namespace varneth::native_projects
