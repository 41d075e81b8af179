#include "game/launch/launch_jars.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "base/json_record.hpp"
#include "mod_package/files/package_layout.hpp"
#include "mod_package/files/package_roots.hpp"
#include "port_pack/port_agent.hpp"
#include "port_pack/proxy_env.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/http/json_request.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::launch {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t k_lookup_batch = 500;

std::string host_of(std::string const& address) {
    std::string_view rest = address;
    if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
    }
    return std::string(rest.substr(0, rest.find('/')));
}

// One POST of up to 500 digests; the files whose SHA-512 was asked for.
Result<void> lookup_batch(std::span<port_pack::JarRef const> jars, std::map<std::string, std::string>& found) {
    auto url = endpoints::endpoint(endpoints::Endpoint::ModrinthApi) + "/version_files";
    http::Request request;
    request.method = "POST";
    request.url = url;
    request.agent.connect_timeout = std::chrono::seconds(10);
    request.agent.read_timeout = std::chrono::seconds(30);
    request.agent.redirect_schemes = http::RedirectSchemes::HttpsOnly;
    request.agent.user_agent = std::string(port_pack::k_port_user_agent);
    if (auto proxy = port_pack::port_proxy_for_url(url)) {
        request.agent.proxy = port_pack::configure_proxy(*proxy);
    }
    std::set<std::string> asked;
    Json hashes = Json::array();
    for (auto const& jar : jars) {
        hashes.push_back(jar.sha512);
        asked.insert(jar.sha512);
    }
    auto outcome = http::send_json_request(request, Json{{"hashes", std::move(hashes)}, {"algorithm", "sha512"}});
    if (auto const* failed = std::get_if<http::Failed>(&outcome)) {
        return fail(failed->message());
    }
    if (auto const* refused = std::get_if<http::Refused>(&outcome)) {
        return fail("{}: HTTP status {}", url, refused->response.status);
    }
    auto answer = base::parse_json(std::get<http::Answered>(outcome).response.body,
                                   {.duplicate_keys = base::DuplicateKeys::LastWins});
    if (!answer) {
        return fail(answer.error());
    }
    if (!answer->is_object()) {
        return fail("the answer is not an object");
    }
    for (auto const& [hash, version] : answer->items()) {
        if (!version.is_object() || !version.contains("files") || !version["files"].is_array()) {
            continue;
        }
        for (auto const& file : version["files"]) {
            if (!file.is_object() || !file.contains("hashes") || !file["hashes"].is_object() || !file.contains("url") ||
                !file["url"].is_string()) {
                continue;
            }
            auto const& digests = file["hashes"];
            if (!digests.contains("sha512") || !digests["sha512"].is_string()) {
                continue;
            }
            auto digest = base::ascii_lower(digests["sha512"].get<std::string>());
            if (asked.contains(digest)) {
                found[digest] = file["url"].get<std::string>();
            }
        }
    }
    return {};
}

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
            if (!checked || !mod_package::files::read_mods_list(home, checked->manifest.id)) {
                continue;
            }
            for (auto const& jar : checked->manifest.jar) {
                auto same = std::ranges::find_if(
                    wanted, [&](port_pack::WantedJar const& entry) { return entry.jar.sha512 == jar.sha512; });
                if (same == wanted.end()) {
                    wanted.push_back({{checked->manifest.id}, {jar.id, jar.version, jar.sha512}});
                } else if (std::ranges::find(same->mods, checked->manifest.id) == same->mods.end()) {
                    same->mods.push_back(checked->manifest.id);
                }
            }
        }
    }
    return wanted;
}

Result<std::map<std::string, std::string>> modrinth_version_files(std::vector<port_pack::JarRef> const& jars) {
    std::map<std::string, std::string> found;
    for (std::size_t start = 0; start < jars.size(); start += k_lookup_batch) {
        auto batch = std::span(jars).subspan(start, std::min(k_lookup_batch, jars.size() - start));
        if (auto looked = lookup_batch(batch, found); !looked) {
            return fail("Modrinth version files: {}", looked.error());
        }
    }
    return found;
}

std::string jar_cache_text(port_pack::JarCacheError const& error) {
    using Kind = port_pack::JarCacheError::Kind;
    switch (error.kind) {
    case Kind::NotAllowed:
        return std::string(i18n::tr("Jar downloads were not allowed. Supply the original files at these exact cache "
                                    "paths, or pass --allow-jar-downloads:")) +
               "\n" + jar_lines(error.missing);
    case Kind::LookupFailed:
        return i18n::tr_with("Jar metadata lookup failed: {reason}. Put the original files at these exact cache "
                             "paths, then retry:",
                             {{"reason", error.reason}}) +
               "\n" + jar_lines(error.missing);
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
    return {};
}

Result<void> fetch_launch_jars(fs::path const& home, std::vector<fs::path> const& folders,
                               port_pack::JarDownloadPolicy const& policy) {
    port_pack::JarSources sources{modrinth_version_files,
                                  host_of(endpoints::endpoint(endpoints::Endpoint::ModrinthCdn))};
    auto fetched = port_pack::fetch_pack_jars(home, wanted_package_jars(home, folders), policy, sources);
    if (!fetched) {
        return fail(jar_cache_text(fetched.error()));
    }
    return {};
}

}  // namespace varneth::launch
