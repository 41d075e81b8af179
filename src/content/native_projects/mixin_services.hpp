// What the mixins road of a prebuilt build takes from this wing: the pinned
// varneth-mixins tool (its release first, its pinned source when the release has no
// build for this computer) in native/tools/{revision}, and the game's source of a
// commit from native/source, both stopped by the build's cancel flag.
// Thread rule: the native build's thread, under the build lock.
#pragma once

#include <string>

#include "content/native_prebuilt/mixins_patch.hpp"

namespace varneth::native_projects {

// The services for the mods' mixins-tool `revision`; a revision the launcher doesn't
// pin fails when the tool is asked for, and is never fetched.
native_prebuilt::MixinServices standard_mixin_services(std::string revision);

}  // namespace varneth::native_projects
