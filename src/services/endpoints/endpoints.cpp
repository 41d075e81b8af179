/*
 * Looks up service addresses in a table built from fixed defaults and environment variables. A
 * lookup goes through table(), which compares the environment's generation number with the one
 * last read; on a match it returns the current table without locking, otherwise it takes the lock
 * and rebuilds through read_table(). That runs each variable it finds through
 * accepted_replacement() and keeps either the replacement or the default plus a refusal sentence.
 * Addresses and refusals sit in one table, so both come from the same reading.
 */
#include "services/endpoints/endpoints.hpp"

#include <fmt/core.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "base/env.hpp"

namespace varneth::endpoints {

namespace {

struct Entry {
    Endpoint which;
    std::string_view name;
    std::string_view built_in;
};

// The rows must stand in the order of the enumerators in Endpoint: endpoint() uses the
// enumerator's number as the index and does not consult `which`. A row in the wrong place would
// hand out another service's address.
constexpr std::array kTable = {
    Entry{Endpoint::MojangMetadata, "MOJANG_METADATA", "https://piston-meta.mojang.com"},
    Entry{Endpoint::MojangResources, "MOJANG_RESOURCES", "https://resources.download.minecraft.net"},
    Entry{Endpoint::ModrinthApi, "MODRINTH_API", "https://api.modrinth.com/v2"},
    Entry{Endpoint::GithubApi, "GITHUB_API", "https://api.github.com"},
    Entry{Endpoint::GithubWeb, "GITHUB_WEB", "https://github.com"},
    Entry{Endpoint::GithubRaw, "GITHUB_RAW", "https://raw.githubusercontent.com"},
    Entry{Endpoint::GithubMirror, "GITHUB_MIRROR", "https://mirror.varneth.dev/github/public"},
    Entry{Endpoint::MsaAuthority, "MSA_AUTHORITY", "https://login.microsoftonline.com/consumers"},
    Entry{Endpoint::XboxUserAuth, "XBOX_USER_AUTH", "https://user.auth.xboxlive.com"},
    Entry{Endpoint::XboxXsts, "XBOX_XSTS", "https://xsts.auth.xboxlive.com"},
    Entry{Endpoint::MinecraftServices, "MINECRAFT_SERVICES", "https://api.minecraftservices.com"},
    Entry{Endpoint::MojangSession, "MOJANG_SESSION", "https://sessionserver.mojang.com"},
    Entry{Endpoint::FabricMeta, "FABRIC_META", "https://meta.fabricmc.net/v2"},
    Entry{Endpoint::QuiltMeta, "QUILT_META", "https://meta.quiltmc.org/v3"},
    Entry{Endpoint::ForgeMaven, "FORGE_MAVEN", "https://maven.minecraftforge.net"},
    Entry{Endpoint::NeoforgeMaven, "NEOFORGE_MAVEN", "https://maven.neoforged.net"},
    Entry{Endpoint::MavenCentral, "MAVEN_CENTRAL", "https://repo1.maven.org/maven2"},
    Entry{Endpoint::MojangTextures, "MOJANG_TEXTURES", "https://textures.minecraft.net"},
    Entry{Endpoint::ModIndex, "MOD_INDEX", "https://mods.varneth.dev/varneth-mods/index.json"},
    Entry{Endpoint::TailscaleApi, "TAILSCALE_API", "https://api.tailscale.com"},
    Entry{Endpoint::Telemetry, "TELEMETRY", "https://telemetry.varneth.dev"},
    Entry{Endpoint::LogPaste, "LOG_PASTE", "https://api.mclo.gs/1"},
    Entry{Endpoint::ModrinthSite, "MODRINTH_SITE", "https://modrinth.com"},
    Entry{Endpoint::ModrinthCdn, "MODRINTH_CDN", "https://cdn.modrinth.com"},
    Entry{Endpoint::CurseforgeEdgeCdn, "CURSEFORGE_EDGE_CDN", "https://edge.forgecdn.net"},
    Entry{Endpoint::CurseforgeMediaCdn, "CURSEFORGE_MEDIA_CDN", "https://mediafilez.forgecdn.net"},
    Entry{Endpoint::CurseforgeImages, "CURSEFORGE_IMAGES", "https://media.forgecdn.net"},
    Entry{Endpoint::ForgeSite, "FORGE_SITE", "https://files.minecraftforge.net"},
    Entry{Endpoint::VarnethPages, "VARNETH_PAGES", "https://varneth-labs.github.io"},
    Entry{Endpoint::RustDist, "RUST_DIST", "https://static.rust-lang.org"},
    Entry{Endpoint::GithubObjects, "GITHUB_OBJECTS", "https://objects.githubusercontent.com"},
    Entry{Endpoint::GithubReleaseAssets, "GITHUB_RELEASE_ASSETS", "https://release-assets.githubusercontent.com"},
    Entry{Endpoint::GithubCodeload, "GITHUB_CODELOAD", "https://codeload.github.com"},
    Entry{Endpoint::GitlabWeb, "GITLAB_WEB", "https://gitlab.com"},
    Entry{Endpoint::CosmeticsApi, "COSMETICS_API", "https://cosmetics.varneth.dev"},
};

// Takes a host without its port. The character check after "127." turns down a name such as
// "127.0.0.1.evil.net", which starts like a loopback address but contains letters. The comparison
// is by exact spelling, so "LOCALHOST" is refused.
bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]") {
        return true;
    }
    return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

struct Table {
    std::array<std::string, kTable.size()> values;
    std::vector<std::string> refusals;

    // Refusals count too: when a variable goes from unset to a refused value the addresses stay
    // equal, but the tables differ and the new sentence gets published.
    bool operator==(Table const&) const = default;
};

Table read_table() {
    Table table;
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        table.values[i] = std::string(kTable[i].built_in);
        std::string variable = fmt::format("VARNETH_ENDPOINT_{}", kTable[i].name);
        auto replacement = base::env_value(variable.c_str());
        if (!replacement) {
            continue;
        }
        if (auto accepted = accepted_replacement(*replacement)) {
            table.values[i] = *accepted;
        } else {
            table.refusals.push_back(fmt::format("{} must be an https address (or http on this computer); using {}.",
                                                 variable, kTable[i].built_in));
        }
    }
    return table;
}

// The table follows the environment: it is read again only after the environment has
// changed, and a new one is made only when the addresses differ. Callers hold
// references into a table, so every table made stays for the life of the process; in
// a launcher nothing changes these variables after start, so there is one.
Table const& table() {
    static std::mutex s_mutex;
    static std::vector<std::unique_ptr<Table>> s_tables;
    static std::atomic<Table const*> s_current{nullptr};
    static std::atomic<std::uint64_t> s_read_at{0};
    auto generation = base::env_generation();
    // The generation first: the table stored before it was published is then in sight.
    if (s_read_at.load(std::memory_order_acquire) == generation) {
        // The numbers can be equal before anything was read, since s_read_at starts at 0; the null
        // check sends such a first call on to the lock.
        if (Table const* current = s_current.load(std::memory_order_acquire)) {
            return *current;
        }
    }
    std::lock_guard guard(s_mutex);
    Table const* current = s_current.load(std::memory_order_acquire);
    // Another thread may have done the reading while this one waited for the lock.
    if (current != nullptr && s_read_at.load(std::memory_order_acquire) == generation) {
        return *current;
    }
    Table fresh = read_table();
    if (current == nullptr || !(fresh == *current)) {
        // Each table has its own allocation, so growth of the vector moves only the pointers and
        // references handed out earlier still hold.
        s_tables.push_back(std::make_unique<Table>(std::move(fresh)));
        current = s_tables.back().get();
        s_current.store(current, std::memory_order_release);
    }
    // Stored last, and with the number taken before the variables were read. A reader that sees
    // this number also sees the table stored above, and a change made during the reading leaves
    // the number behind, so the next call reads again.
    s_read_at.store(generation, std::memory_order_release);
    return *current;
}

}  // namespace

std::string const& endpoint(Endpoint which) {
    return table().values[static_cast<std::size_t>(which)];
}

std::vector<std::string> const& refused_replacements() {
    return table().refusals;
}

std::optional<std::string> accepted_replacement(std::string_view text) {
    while (text.ends_with('/')) {
        text.remove_suffix(1);
    }
    std::string_view rest;
    bool https = false;
    if (text.starts_with("https://")) {
        rest = text.substr(8);
        https = true;
    } else if (text.starts_with("http://")) {
        rest = text.substr(7);
    } else {
        return std::nullopt;
    }
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty() || authority.find('@') != std::string_view::npos ||
        text.find_first_of(" \t\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    if (!https) {
        std::string_view host = authority;
        if (host.starts_with('[')) {
            // "[::1]:9" gives "[::1]". Without a closing bracket find() returns npos, the sum
            // wraps to 0 and the empty host is refused below.
            host = host.substr(0, host.find(']') + 1);
        } else {
            host = host.substr(0, host.rfind(':'));
        }
        if (!is_loopback_host(host)) {
            return std::nullopt;
        }
    }
    return std::string(text);
}

}  // namespace varneth::endpoints
