// A stand-in for Modrinth's API version 2 and its file server on one loopback
// CannedServer, written from the public API documentation: `/project/{id|slug}`,
// `/project/{id}/version`, `/version/{id}`, `/versions?ids=[...]` and
// `/projects?ids=[...]` (the known ones of the ids, in their order) and `/search`
// (whose exact target the test gives, since the facets are what is under test), with
// files served under `/data/`.
// Point VARNETH_ENDPOINT_MODRINTH_API and VARNETH_ENDPOINT_MODRINTH_CDN at it with
// `point_endpoints`.
// Thread rule: as CannedServer.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/canned_server.hpp"

namespace varneth::testing {

class ScopedEnv;

struct FakeFile {
    std::string name;
    std::string bytes;
    bool primary = true;
    // A digest to list instead of the file's own SHA-512 (for a bad hash).
    std::string listed_sha512{};
};

struct FakeVersion {
    std::string id;
    std::string number;
    std::vector<std::string> game_versions;
    std::vector<std::string> loaders;
    std::vector<FakeFile> files;
    // Project ids this version requires (no version pin).
    std::vector<std::string> requires_projects{};
    std::string date = "2026-01-01T00:00:00Z";
    // Optional dependencies, each named by its project id, its version id or, for a jar
    // Modrinth doesn't know, its file name.
    std::vector<std::string> optional_projects{};
    std::vector<std::string> optional_versions{};
    std::vector<std::string> optional_files{};
};

struct FakeProject {
    std::string id;
    std::string slug;
    std::string title;
    // Modrinth's word: "mod", "resourcepack", "modpack", "shader", "datapack".
    std::string type;
    std::vector<FakeVersion> versions{};
    std::vector<std::string> categories{};
    std::vector<std::string> loaders{};
    std::string author = "someone";
    std::string description = "A project.";
    std::uint64_t downloads = 1000;
    // Listed as the hit's and the project's `icon_url` when not empty.
    std::string icon_url{};
};

class FakeModrinth {
public:
    FakeModrinth();

    // Serves the project, its versions, each version and each file.
    void add_project(FakeProject const& project);
    // The search hit of a project, as `/search` lists it.
    std::string hit_json(FakeProject const& project) const;
    // Answers the exact search target with these hits.
    void reply_search(std::string const& target, std::vector<FakeProject> const& hits);

    void point_endpoints(ScopedEnv& env) const;
    CannedServer& server() { return m_server; }
    std::string base_url() const { return m_server.base_url(); }
    // Where a version's file is served.
    std::string file_url(std::string const& project, std::string const& version, std::string const& name) const;

private:
    // The records the lists by ids are made of, by id; shared with the server's threads.
    struct Records {
        std::mutex mutex;
        std::map<std::string, std::string> versions;
        std::map<std::string, std::string> projects;
    };
    std::shared_ptr<Records> m_records = std::make_shared<Records>();
    CannedServer m_server;
};

}  // namespace varneth::testing
