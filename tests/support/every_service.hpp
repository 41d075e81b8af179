// One loopback server in place of every outside service the launcher reaches, for tests
// that run the built program as a user runs it: the endpoints point at it, and the
// machine's proxies, display and Java stay out of the child's environment.
#pragma once

#include <string>

#include "support/temp_root.hpp"

namespace varneth::testing {

inline void point_every_service_at(ScopedEnv& env, std::string const& url) {
    for (char const* name :
         {"MOJANG_METADATA", "MOJANG_RESOURCES", "MODRINTH_API", "GITHUB_API", "GITHUB_WEB", "GITHUB_RAW",
          "GITHUB_MIRROR", "MSA_AUTHORITY", "XBOX_USER_AUTH", "XBOX_XSTS", "MINECRAFT_SERVICES", "MOJANG_SESSION",
          "FABRIC_META", "QUILT_META", "FORGE_MAVEN", "NEOFORGE_MAVEN", "MAVEN_CENTRAL", "MOJANG_TEXTURES", "MOD_INDEX",
          "TAILSCALE_API", "TELEMETRY", "LOG_PASTE", "MODRINTH_SITE", "MODRINTH_CDN", "CURSEFORGE_EDGE_CDN",
          "CURSEFORGE_MEDIA_CDN", "CURSEFORGE_IMAGES", "FORGE_SITE", "VARNETH_PAGES", "RUST_DIST", "GITHUB_OBJECTS",
          "GITHUB_RELEASE_ASSETS", "GITHUB_CODELOAD", "GITLAB_WEB", "COSMETICS_API"}) {
        env.set(std::string("VARNETH_ENDPOINT_") + name, url);
    }
    for (char const* name : {"VARNETH_GITHUB_MIRROR", "VARNETH_MOD_INDEX", "VARNETH_TAILSCALE_API",
                             "VARNETH_TELEMETRY_URL", "VARNETH_LAUNCHER_PASTE_URL", "VARNETH_SDK_BASE"}) {
        env.set(name, url);
    }
    for (char const* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy",
                             "DISPLAY", "WAYLAND_DISPLAY", "JAVA_HOME"}) {
        env.unset(name);
    }
    env.set("VARNETH_DOWNLOAD_RETRIES", "0");
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    env.set("PATH", "/usr/bin:/bin");
}

}  // namespace varneth::testing
