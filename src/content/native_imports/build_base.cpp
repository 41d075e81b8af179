/*
 * Looks up the installed version the instance plays, then that version's native build record: a
 * record that can be read gives its base, otherwise the version itself is the answer.
 */
#include "content/native_imports/build_base.hpp"

#include "content/native_projects/build_ids.hpp"
#include "game/instances/installed_version.hpp"

namespace varneth::native_imports {

std::string native_build_of_instance(instances::Instance const& instance) {
    auto played = instances::installed_version_for_instance(instance);
    if (!played) {
        return {};
    }
    if (auto record = native_projects::native_build_record_of(*played)) {
        return record->base;
    }
    return std::move(*played);
}

}  // namespace varneth::native_imports
