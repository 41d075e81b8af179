// The version an instance's game rests on, which a rebuild of its native mods builds
// on again: a native build it plays stands on its recorded base, never on itself.
// Thread rule: any thread; reads the settings, the versions folder and one record.
#pragma once

#include <string>

#include "game/instances/instance.hpp"

namespace varneth::native_imports {

// The base of the native build the instance plays, else the version it plays; "" when
// it plays none that is installed.
std::string native_build_of_instance(instances::Instance const& instance);

}  // namespace varneth::native_imports
