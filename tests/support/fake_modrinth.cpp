/*
 * Turns plain project structs into the JSON and file bytes a client would fetch, and registers
 * them on the loopback server it owns. Adding a project works from the inside out: files first,
 * then the dependencies and the version around them, then the project record. Most routes are
 * fixed replies set up ahead of the request. The two lists by ids are instead put together per
 * request from record texts kept in a map, which the test's thread fills and the server's threads
 * read, so both sides take its mutex. Search replies are independent of that map.
 */
#include "support/fake_modrinth.hpp"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "support/temp_root.hpp"

namespace varneth::testing {

namespace {

using nlohmann::json;

// Each byte gives two lower-case digits, high half first: 0xa7 becomes "a7". A SHA-512 digest of
// 64 bytes so ends as 128 characters.
std::string sha512_hex(std::string const& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha512(), nullptr);
    static char const* const k_digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += k_digits[digest[i] >> 4];
        hex += k_digits[digest[i] & 15];
    }
    return hex;
}

}  // namespace

FakeModrinth::FakeModrinth() {
    // The pointer to member picks the map, so one handler body serves both routes and they can't
    // drift apart.
    for (auto [path, list] : {std::pair{"/versions", &Records::versions}, std::pair{"/projects", &Records::projects}}) {
        // The handler holds its own share of the records and no pointer to this object, so the
        // maps live as long as a handler that may read them.
        m_server.answer(path, [records = m_records, list](CannedServer::QueryValues const& query) {
            // Parsing is told not to throw: malformed text gives a discarded value, which is no
            // array and so ends in the 400 below. A query without ids counts as an empty list and
            // gets "[]" with the default status.
            auto ids = json::parse(query.contains("ids") ? query.at("ids") : "[]", nullptr, false);
            if (!ids.is_array()) return Reply{.body = "", .status = 400};
            json found = json::array();
            std::lock_guard lock(records->mutex);
            for (auto const& id : ids) {
                if (!id.is_string()) continue;
                auto known = (*records.*list).find(id.get<std::string>());
                // Unknown ids are dropped and repeated ones repeated: with only "b" known,
                // ["b","x","b"] gives the record of "b" twice.
                if (known != (*records.*list).end()) found.push_back(json::parse(known->second));
            }
            return Reply{.body = found.dump()};
        });
    }
}

std::string FakeModrinth::file_url(std::string const& project, std::string const& version,
                                   std::string const& name) const {
    std::string encoded;
    for (char c : name) {
        // Only the space is escaped: "my mod.jar" ends in "/my%20mod.jar". Other characters go in
        // as they are, so a test's file names should hold only what a URL path allows.
        if (c == ' ') {
            encoded += "%20";
        } else {
            encoded += c;
        }
    }
    return base_url() + "/data/" + project + "/versions/" + version + "/" + encoded;
}

std::string FakeModrinth::hit_json(FakeProject const& project) const {
    json hit = {{"project_id", project.id},     {"project_type", project.type}, {"slug", project.slug},
                {"author", project.author},     {"title", project.title},      {"description", project.description},
                {"categories", project.categories}, {"downloads", project.downloads}, {"license", "MIT"}};
    json versions = json::array();
    for (auto const& version : project.versions) {
        // Game versions are listed once per version that names them, so two versions for the same
        // game put it in the list twice.
        for (auto const& game : version.game_versions) versions.push_back(game);
    }
    hit["versions"] = versions;
    if (!project.icon_url.empty()) hit["icon_url"] = project.icon_url;
    return hit.dump();
}

void FakeModrinth::add_project(FakeProject const& project) {
    json versions = json::array();
    json game_versions = json::array();
    for (auto const& version : project.versions) {
        json files = json::array();
        for (auto const& file : version.files) {
            auto url = file_url(project.id, version.id, file.name);
            // The route is the listed URL with the server's base cut off, leaving "/data/...", so
            // what the JSON names and what is served come from one string.
            m_server.reply(url.substr(base_url().size()), file.bytes);
            // A listed digest replaces only the sha512 entry. The size and the served bytes stay
            // true, so a test of a bad hash fails on the hash alone.
            files.push_back({{"url", url},
                             {"filename", file.name},
                             {"size", file.bytes.size()},
                             {"primary", file.primary},
                             {"hashes",
                              {{"sha512", file.listed_sha512.empty() ? sha512_hex(file.bytes) : file.listed_sha512},
                               {"sha1", "0000000000000000000000000000000000000000"}}}});
        }
        json dependencies = json::array();
        for (auto const& required : version.requires_projects) {
            // A dependency on a project leaves version_id null; one on a version, below, does the
            // reverse.
            dependencies.push_back({{"project_id", required}, {"version_id", nullptr}, {"dependency_type", "required"}});
        }
        for (auto const& optional : version.optional_projects) {
            dependencies.push_back({{"project_id", optional}, {"version_id", nullptr}, {"dependency_type", "optional"}});
        }
        for (auto const& optional : version.optional_versions) {
            dependencies.push_back({{"project_id", nullptr}, {"version_id", optional}, {"dependency_type", "optional"}});
        }
        for (auto const& file : version.optional_files) {
            // With both ids null, the file name is all that tells what this dependency is.
            dependencies.push_back({{"project_id", nullptr},
                                    {"version_id", nullptr},
                                    {"file_name", file},
                                    {"dependency_type", "optional"}});
        }
        json one = {{"id", version.id},
                    {"project_id", project.id},
                    {"version_number", version.number},
                    {"date_published", version.date},
                    {"status", "listed"},
                    {"game_versions", version.game_versions},
                    {"loaders", version.loaders},
                    {"files", files},
                    {"dependencies", dependencies}};
        m_server.reply("/version/" + version.id, one.dump());
        {
            // The server's threads may be answering a list already, so the map is changed under
            // the lock, which is given up before more replies are registered.
            std::lock_guard lock(m_records->mutex);
            m_records->versions[version.id] = one.dump();
        }
        versions.push_back(one);
        for (auto const& game : version.game_versions) game_versions.push_back(game);
    }
    // Game versions are gathered from the versions, but the loaders come from the project's own
    // list: a test that filters on loaders has to fill both levels.
    json record = {{"id", project.id},
                   {"slug", project.slug},
                   {"project_type", project.type},
                   {"title", project.title},
                   {"description", project.description},
                   {"categories", project.categories},
                   {"additional_categories", json::array()},
                   {"loaders", project.loaders},
                   {"game_versions", game_versions},
                   {"downloads", project.downloads},
                   {"license", {{"id", "MIT"}}}};
    if (!project.icon_url.empty()) record["icon_url"] = project.icon_url;
    {
        std::lock_guard lock(m_records->mutex);
        m_records->projects[project.id] = record.dump();
    }
    m_server.reply("/project/" + project.id, record.dump());
    m_server.reply("/project/" + project.slug, record.dump());
    m_server.reply("/project/" + project.id + "/version", versions.dump());
}

void FakeModrinth::reply_search(std::string const& target, std::vector<FakeProject> const& hits) {
    json list = json::array();
    // The hit is parsed back into a value first; pushing the text itself would list a quoted
    // string in place of an object.
    for (auto const& project : hits) list.push_back(json::parse(hit_json(project)));
    m_server.reply(target, json{{"hits", list}, {"offset", 0}, {"limit", 20}, {"total_hits", hits.size()}}.dump());
}

void FakeModrinth::point_endpoints(ScopedEnv& env) const {
    env.set("VARNETH_ENDPOINT_MODRINTH_API", base_url());
    // The suffix matches the "/data" that file_url puts before each file's path.
    env.set("VARNETH_ENDPOINT_MODRINTH_CDN", base_url() + "/data");
    env.set("VARNETH_ENDPOINT_MODRINTH_SITE", base_url() + "/site");
}

}  // namespace varneth::testing
