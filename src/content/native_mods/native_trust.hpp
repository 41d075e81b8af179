// Whether the user has allowed native mods, as `settings.json` records it. Native mods
// run inside the game with the user's rights, so everything that builds or loads them
// asks here first.
// Thread rule: any thread; reads the settings file on every call.
#pragma once

namespace varneth::native_mods {

// True when the settings record a permission; a missing or unreadable settings file
// reads as defaults, so it reads as not allowed.
bool native_trust_setting();

}  // namespace varneth::native_mods
