// The addresses of every outside service the launcher talks to whose address is ours to
// choose, in one table. Each may be replaced, for tests and mirrors, by the variable
// VARNETH_ENDPOINT_<NAME>; the variables are read on first use and again after the
// process changes its environment (base::set_env). A replacement must
// be an https address, or an http address of a loopback host; any other is refused,
// the built-in address stays, and the refusal is kept for start-up to print: nothing
// here prints. Addresses have no trailing "/".
// Thread rule: any thread; a table is built under a lock and never freed, so an
// address returned stays valid while a later change of the variables takes effect.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varneth::endpoints {

enum class Endpoint {
    // Mojang's version metadata host (version files by digest).
    MojangMetadata,
    // Mojang's resource host (asset objects).
    MojangResources,
    // Modrinth's API (version records of installed resource packs).
    ModrinthApi,
    // The code host's REST API (release lists, single releases, tag references).
    GithubApi,
    // The code host's web address, under which release assets are downloaded.
    GithubWeb,
    // The code host's raw-file service (files of a repository's branch).
    GithubRaw,
    // Varneth's mirror of the code host's API for its own repository; the
    // VARNETH_GITHUB_MIRROR variable of the code-host cache takes precedence.
    GithubMirror,
    // Microsoft's sign-in authority (device code and tokens).
    MsaAuthority,
    // Xbox Live user authentication.
    XboxUserAuth,
    // Xbox Live security tokens (XSTS).
    XboxXsts,
    // Minecraft services (game sign-in, entitlements, profile).
    MinecraftServices,
    // Mojang's session server (joining a server, player profiles).
    MojangSession,
    // The Fabric meta service, API version 2 (loader lists and profiles).
    FabricMeta,
    // The Quilt meta service, API version 3.
    QuiltMeta,
    // Forge's maven repository (installers and version metadata).
    ForgeMaven,
    // NeoForge's maven host (its "releases" repository and version API).
    NeoforgeMaven,
    // Maven Central's maven2 repository (loader libraries that name no repository).
    MavenCentral,
    // Mojang's texture service (player skins).
    MojangTextures,
    // Varneth's mod index document; VARNETH_MOD_INDEX takes precedence.
    ModIndex,
    // Tailscale's API (access controls, device invitations); VARNETH_TAILSCALE_API
    // takes precedence.
    TailscaleApi,
    // Varneth's telemetry service; VARNETH_TELEMETRY_URL takes precedence.
    Telemetry,
    // The paste service game logs are shared through; VARNETH_LAUNCHER_PASTE_URL takes
    // precedence.
    LogPaste,
    // Modrinth's web site (project pages).
    ModrinthSite,
    // Modrinth's file server: the only Modrinth host the mod browser downloads from.
    ModrinthCdn,
    // CurseForge's two file servers, its edge and its media-files host.
    CurseforgeEdgeCdn,
    CurseforgeMediaCdn,
    // Where the mod browser's pictures may also come from: CurseForge's image host,
    // Forge's web site (which also serves Forge's promotions file) and the pages site
    // of Varneth's mod makers.
    CurseforgeImages,
    ForgeSite,
    VarnethPages,
    // The Rust project's distribution server (the native-mod toolchain's archives).
    RustDist,
    // The code host's stored objects and release assets, where its downloads redirect to;
    // the pack port allows its downloads there.
    GithubObjects,
    GithubReleaseAssets,
    // The code host's source archives of a commit (native mods built from a repository).
    GithubCodeload,
    // A second public code host whose files a ported pack may name.
    GitlabWeb,
    // Varneth's cosmetics service (the wardrobe); VARNETH_COSMETICS_API takes precedence.
    CosmeticsApi,
};

// The address in force for the endpoint.
std::string const& endpoint(Endpoint which);

// One sentence per refused replacement, in table order: "{VARIABLE} must be an https
// address (or http on this computer); using {built-in address}.". Reads the variables
// when nothing has read them yet.
std::vector<std::string> const& refused_replacements();

// The address a replacement text gives: the text without trailing "/" when it is an
// https address or an http address of a loopback host; nothing otherwise.
std::optional<std::string> accepted_replacement(std::string_view text);

}  // namespace varneth::endpoints
