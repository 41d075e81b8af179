/*
 * Turns the package folders of a launch into one merged list of wanted jars, passes that list to
 * the shared jar cache fetch, and words a failure for the user. The Modrinth lookup is handed over
 * as a function beside the CDN host, so the fetch decides when it runs. Errors stay structured
 * until the last step, where jar_cache_text makes one translated text of them. Nothing is kept
 * between calls.
 */
#include "game/launch/launch_jars.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "content/port_modrinth/port_modrinth.hpp"
#include "mod_package/files/package_layout.hpp"
#include "mod_package/files/package_roots.hpp"
#include "port_pack/proxy_env.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::launch {

namespace fs = std::filesystem;

namespace {

// Gives one line for each missing jar and an empty text for an empty list. Mods a and b wanting
// jar x 1.2 give "a, b: x 1.2: {path}", the path being where the user has to put the file.
std::string jar_lines(std::vector<std::pair<port_pack::WantedJar, fs::path>> const& missing) {
    std::string lines;
    for (auto const& [wanted, path] : missing) {
        std::string mods;
        for (auto const& mod : wanted.mods) {
            mods += (mods.empty() ? "" : ", ") + mod;
        }
        lines += fmt::format("{}: {} {}: {}\n", mods, wanted.jar.id, wanted.jar.version, path.string());
    }
    return lines;
}

}  // namespace

std::vector<port_pack::WantedJar> wanted_package_jars(fs::path const& home, std::vector<fs::path> const& folders) {
    std::vector<port_pack::WantedJar> wanted;
    for (auto const& folder : folders) {
        for (auto const& package : mod_package::files::list_package_folder(folder)) {
            auto checked = mod_package::files::check_package_layout(package);
            // The layout check comes first because the id looked up in the mods list is taken from
            // the checked manifest. A package that fails either test is passed over without an
            // error, so it does not stop the launch here.
            if (!checked || !mod_package::files::read_mods_list(home, checked->manifest.id)) {
                continue;
            }
            for (auto const& jar : checked->manifest.jar) {
                // The digest alone decides whether two jars are the same. If a names digest D as x
                // 1.0 and b names D as y 2.0, one entry remains with the mods a and b, and it
                // keeps x 1.0 because that was met first.
                auto same = std::ranges::find_if(
                    wanted, [&](port_pack::WantedJar const& entry) { return entry.jar.sha512 == jar.sha512; });
                if (same == wanted.end()) {
                    wanted.push_back({{checked->manifest.id}, {jar.id, jar.version, jar.sha512}});
                } else if (std::ranges::find(same->mods, checked->manifest.id) == same->mods.end()) {
                    // Reached only when this mod is not listed on the entry yet, so a manifest
                    // that names one digest twice, or a package found in two folders, still shows
                    // its id once in the messages.
                    same->mods.push_back(checked->manifest.id);
                }
            }
        }
    }
    return wanted;
}

Result<std::map<std::string, std::string>> modrinth_version_files(std::vector<port_pack::JarRef> const& jars) {
    std::vector<std::string> hashes;
    for (auto const& jar : jars) {
        hashes.push_back(jar.sha512);
    }
    auto urls = port_modrinth::version_file_urls(hashes);
    constexpr std::string_view prefix = "Modrinth version files: ";
    // The prefix is added only where it is lacking, so it is never doubled: "timeout" becomes
    // "Modrinth version files: timeout", while an error that already starts that way is returned
    // unchanged.
    if (!urls && !urls.error().starts_with(prefix)) {
        return fail("{}{}", prefix, urls.error());
    }
    return urls;
}

std::string jar_cache_text(port_pack::JarCacheError const& error) {
    using Kind = port_pack::JarCacheError::Kind;
    // Each kind reads only the error fields that belong to it. A new kind needs its own case here,
    // or it falls through to the empty text at the end and the user gets a failure without a
    // sentence.
    switch (error.kind) {
    case Kind::NotAllowed:
        // The first line's line feed belongs to the translated text; the jar lines are not translated.
        return std::string(i18n::tr("Jar downloads were not allowed. Supply the original files at these exact cache "
                                    "paths, or pass --allow-jar-downloads:\n")) +
               jar_lines(error.missing);
    case Kind::LookupFailed:
        return i18n::tr_with("Jar metadata lookup failed: {reason}. Put the original files at these exact cache "
                             "paths, then retry:\n",
                             {{"reason", error.reason}}) +
               jar_lines(error.missing);
    case Kind::JarFailed:
        // The reason is itself put through translation here, unlike the reason of a failed lookup,
        // which is inserted as it came.
        return i18n::tr_with("Jar {id} {version}: {reason}. Put the original file with this exact SHA-512 at {path}, "
                             "then retry.",
                             {{"id", error.jar.id},
                              {"version", error.jar.version},
                              {"reason", std::string(i18n::tr(error.reason))},
                              {"path", error.path.string()}});
    case Kind::Sha512Mismatch:
        return i18n::tr_with("SHA-512 mismatch at {path}: expected {expected}, got {actual}. Replace this cache entry "
                             "with the exact original file, or remove it and retry with --allow-jar-downloads.",
                             {{"path", error.path.string()}, {"expected", error.expected}, {"actual", error.actual}});
    case Kind::CacheUnreadable:
        return i18n::tr_with("Cannot read or write jar cache {path}: {error}. Check the file and its permissions "
                             "before retrying.",
                             {{"path", error.path.string()}, {"error", error.reason}});
    }
    return {};
}

Result<void> fetch_wanted_jars(fs::path const& home, std::vector<port_pack::WantedJar> wanted,
                               port_pack::JarDownloadPolicy const& policy) {
    port_pack::JarSources sources{modrinth_version_files,
                                  port_pack::host_of_url(endpoints::endpoint(endpoints::Endpoint::ModrinthCdn))};
    auto fetched = port_pack::fetch_pack_jars(home, std::move(wanted), policy, sources);
    if (!fetched) {
        // The structured error ends here: callers get only the finished text and can no longer
        // tell the kinds apart.
        return fail(jar_cache_text(fetched.error()));
    }
    return {};
}

Result<void> fetch_launch_jars(fs::path const& home, std::vector<fs::path> const& folders,
                               port_pack::JarDownloadPolicy const& policy) {
    return fetch_wanted_jars(home, wanted_package_jars(home, folders), policy);
}

}  // namespace varneth::launch
