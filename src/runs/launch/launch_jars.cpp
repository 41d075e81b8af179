/*
 * Works out which Java jars the enabled mod packages need, has the jar cache supply them, and
 * turns a failure into text for the user. Control runs from fetch_launch_jars, which collects the
 * wanted jars from the package folders and the mods list, to fetch_wanted_jars, which gives the
 * jar cache a policy and its download sources. Those sources include modrinth_version_files,
 * passed as a function for the cache code to call. A typed cache error becomes plain text in
 * jar_cache_text, so callers further up see a sentence and no longer the kind of failure.
 */
#include "runs/launch/launch_jars.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "content/native_projects/native_build.hpp"
#include "content/port/fetch/port_fetch.hpp"
#include "content/port/modrinth/port_modrinth.hpp"
#include "mod_package/files/package_layout.hpp"
#include "mod_package/files/package_roots.hpp"
#include "mod_package/manifest/manifest.hpp"
#include "services/http/proxy/proxy_env.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::launch {

namespace fs = std::filesystem;

namespace {

// Gives one line per missing jar, such as "a, b: lib 1.0: /j/lib.jar" for a jar that mods a and b
// need. An empty list gives an empty string, so the sentence before it then stands alone.
std::string jar_lines(std::vector<std::pair<port::jar_cache::WantedJar, fs::path>> const& missing) {
    std::string lines;
    for (auto const& [wanted, path] : missing) {
        lines += mod_package::manifest::jar_cache_entry_line(wanted.mods, wanted.jar.id, wanted.jar.version, path) + "\n";
    }
    return lines;
}

}  // namespace

Result<std::vector<port::jar_cache::WantedJar>> wanted_package_jars(fs::path const& home,
                                                              fs::path const& beside_program) {
    std::vector<mod_package::manifest::CheckedPackage> packages;
    // The packages beside the program ship with it: one that can't be read would load
    // without the jars it needs, so it ends the step.
    for (auto const& package : mod_package::files::list_package_folder(beside_program)) {
        // This check comes before the mods list is read, so a broken package beside the program
        // fails the step even when it isn't enabled.
        auto checked = mod_package::files::check_package_layout(package);
        if (!checked) {
            return fail("{}: {}", package.string(), checked.error());
        }
        packages.push_back(std::move(*checked));
    }
    for (auto const& folder : {home / "varneth-mods", home / "varneth-native-mods"}) {
        for (auto const& package : mod_package::files::list_package_folder(folder)) {
            if (auto checked = mod_package::files::check_package_layout(package)) {
                packages.push_back(std::move(*checked));
            }
        }
    }
    // These pointers refer to manifests inside `packages`, so that vector must be complete by now:
    // a later push_back could reallocate it and leave them dangling. It must also outlive the
    // jars_named_by call.
    std::vector<mod_package::manifest::Manifest const*> enabled;
    for (auto const& package : packages) {
        if (mod_package::files::read_mods_list(home, package.manifest.id)) {
            enabled.push_back(&package.manifest);
        }
    }
    return native_projects::jars_named_by(enabled);
}

Result<std::map<std::string, std::string>> modrinth_version_files(std::vector<port::jar_cache::JarRef> const& jars) {
    std::vector<std::string> hashes;
    for (auto const& jar : jars) {
        hashes.push_back(jar.sha512);
    }
    auto urls = port::modrinth::version_file_urls(hashes);
    constexpr std::string_view prefix = "Modrinth version files: ";
    // A failure that already carries the prefix is returned as it is, so the words never appear
    // twice; any other gets the prefix here.
    if (!urls && !urls.error().starts_with(prefix)) {
        return fail("{}{}", prefix, urls.error());
    }
    return urls;
}

std::string jar_cache_text(port::jar_cache::JarCacheError const& error) {
    using Kind = port::jar_cache::JarCacheError::Kind;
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
    // The switch has no default, which lets a compiler warn when a new kind is left out. This
    // return is reached only by a value outside the cases above.
    return {};
}

Result<void> fetch_wanted_jars(fs::path const& home, std::vector<port::jar_cache::WantedJar> wanted,
                               port::jar_cache::JarDownloadPolicy const& policy) {
    // The CDN host is read from the endpoint table instead of being written here, so it follows
    // whatever address that table gives.
    port::jar_cache::JarSources sources{modrinth_version_files,
                                        http::host_of_url(endpoints::endpoint(endpoints::Endpoint::ModrinthCdn)),
                                        port::fetch::port_fetcher()};
    auto fetched = port::jar_cache::fetch_pack_jars(home, std::move(wanted), policy, sources);
    if (!fetched) {
        return fail(jar_cache_text(fetched.error()));
    }
    return {};
}

Result<void> fetch_launch_jars(fs::path const& home, fs::path const& beside_program,
                               port::jar_cache::JarDownloadPolicy const& policy) {
    // TRY returns the failure from this function at once, so nothing is fetched when the wanted
    // jars can't be worked out.
    return fetch_wanted_jars(home, TRY(wanted_package_jars(home, beside_program)), policy);
}

}  // namespace varneth::launch
