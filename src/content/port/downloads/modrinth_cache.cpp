/*
 * Reads Modrinth's version replies and the stored cache, writes the cache back as text, and picks
 * download addresses. The two readers differ in strictness: `read_version` fails on the first
 * wrong field, while `load_modrinth_cache` turns such a failure into an empty cache. Cached
 * versions stay raw JSON and don't pass through `read_version`, so `allowed_version_file` tests
 * the kind of each member as it walks them. An address it returns, from the pack file or from the
 * cache, has passed `allowed_prefix` first.
 */
#include "content/port/downloads/modrinth_cache.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "base/json_record.hpp"
#include "base/record_fields.hpp"

namespace varneth::port::downloads {

using port_pack::PackFile;
using port_pack::parse_port_json;
using port_pack::read_port_file;

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

// A null pointer fails as a missing field, so a cache needs both of its maps. The members are
// stored whatever their JSON kind, which is why readers of the cache have to check for objects
// themselves.
Result<std::map<std::string, Json>> read_objects(Json const* value) {
    if (value == nullptr) {
        return fail("missing field");
    }
    std::map<std::string, Json> out;
    for (auto const& [key, member] : TRY(base::read_map(*value))) {
        out[key] = *member;
    }
    return out;
}

Result<Cache> read_cache(std::string_view text) {
    auto document = TRY(parse_port_json(text));
    auto reader = TRY(base::RecordReader::open(document, {"versions", "projects"},
                                               {.positional = base::Positional::Allowed, .description = "struct Cache"}));
    Cache cache;
    cache.versions = TRY(read_objects(reader.raw("versions")));
    cache.projects = TRY(read_objects(reader.raw("projects")));
    return cache;
}

bool allowed_prefix(std::string_view url, PortHosts const& hosts) {
    for (auto const* host : {&hosts.modrinth_files, &hosts.code_host, &hosts.code_raw, &hosts.second_code_host}) {
        if (!host->empty() && url.starts_with(fmt::format("https://{}/", *host))) {
            return true;
        }
    }
    return false;
}

// The array form holds exactly the record's fields, in order. A reply is read as a
// JSON value, whose readers word a short array by the record and a long one as asking
// for fewer elements.
Result<void> check_array_length(Json const& value, std::size_t fields, std::string_view expected) {
    // Any other kind passes here and is left to the record reader the callers open next.
    if (!value.is_array()) {
        return {};
    }
    // For a File with its 2 fields, an array of 3 gives "invalid length 3, expected fewer elements
    // in array" and an array of 1 gives "invalid length 1, expected struct File with 2 elements".
    if (value.size() > fields) {
        return fail("invalid length {}, expected fewer elements in array", value.size());
    }
    if (value.size() < fields) {
        return fail("invalid length {}, expected {}", value.size(), expected);
    }
    return {};
}

}  // namespace

Result<File> read_version_file(Json const& value) {
    TRY(check_array_length(value, 2, "struct File with 2 elements"));
    auto reader = TRY(base::RecordReader::open(value, {"hashes", "url"},
                                               {.positional = base::Positional::Allowed,
                                                .description = "struct File"}));
    File file;
    file.hashes = TRY(base::read_text_map(*TRY(base::required_raw(reader, "hashes"))));
    file.url = TRY(reader.required<std::string>("url"));
    return file;
}

Result<Version> read_version(Json const& value) {
    TRY(check_array_length(value, 1, "struct Version with 1 element"));
    auto reader = TRY(base::RecordReader::open(value, {"files"},
                                               {.positional = base::Positional::Allowed,
                                                .description = "struct Version"}));
    auto const* files = TRY(base::required_raw(reader, "files"));
    if (!files->is_array()) {
        return fail("invalid type: {}, expected a sequence", base::kind_of(*files));
    }
    Version version;
    // One unreadable file fails the whole version; an empty array gives a version without files.
    for (auto const& file : *files) {
        version.files.push_back(TRY(read_version_file(file)));
    }
    return version;
}

Cache load_modrinth_cache(fs::path const& path) {
    auto text = read_port_file(path);
    if (!text) {
        return {};
    }
    // There is no partial result: if only "projects" is wrong, the versions already read are
    // dropped too, and the reason is lost.
    auto cache = read_cache(*text);
    return cache ? std::move(*cache) : Cache{};
}

// Keys are written in the sorted order of the maps, with "versions" before "projects", since
// `ordered_json` keeps insertion order. Equal caches therefore list their keys alike, whatever
// order the entries were added in.
std::string modrinth_cache_text(Cache const& cache) {
    Json versions = Json::object();
    for (auto const& [key, value] : cache.versions) {
        versions[key] = value;
    }
    Json projects = Json::object();
    for (auto const& [key, value] : cache.projects) {
        projects[key] = value;
    }
    return base::to_pretty_json(Json{{"versions", std::move(versions)}, {"projects", std::move(projects)}});
}

std::optional<std::string> allowed_version_file(PackFile const& file, Cache const& cache, PortHosts const& hosts) {
    // The pack file's own addresses come first and are judged by host alone; the SHA-1 matters
    // only for the cached version below.
    for (auto const& url : file.downloads) {
        if (allowed_prefix(url, hosts)) {
            return url;
        }
    }
    if (!file.sha1) {
        return std::nullopt;
    }
    auto version = cache.versions.find(*file.sha1);
    // The value may be of any JSON kind, so each step down tests the kind before it goes on.
    if (version == cache.versions.end() || !version->second.is_object()) {
        return std::nullopt;
    }
    auto files = version->second.find("files");
    if (files == version->second.end() || !files->is_array()) {
        return std::nullopt;
    }
    for (auto const& entry : *files) {
        if (!entry.is_object()) {
            continue;
        }
        auto hashes = entry.find("hashes");
        if (hashes == entry.end() || !hashes->is_object()) {
            continue;
        }
        auto sha1 = hashes->find("sha1");
        // `get_ref` throws on a value that is not a string, so the kind is tested first. The
        // comparison is exact, so a digest in another letter case does not match.
        if (sha1 == hashes->end() || !sha1->is_string() || sha1->get_ref<std::string const&>() != *file.sha1) {
            continue;
        }
        auto url = entry.find("url");
        if (url != entry.end() && url->is_string() && allowed_prefix(url->get_ref<std::string const&>(), hosts)) {
            return url->get<std::string>();
        }
        // The first entry with the right SHA-1 settles the answer: when its address is absent, not
        // text or not allowed, later entries are not tried.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::pair<fs::path, std::string>> neoforge_loader_download(fs::path const& port, std::string_view loader,
                                                                          std::string_view version,
                                                                          PortHosts const& hosts) {
    // The version becomes part of a file name and of an address, so "/", "%" and spaces must not
    // get in.
    auto plain = std::ranges::all_of(version, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
               c == '.' || c == '_';
    });
    // `all_of` is true for an empty text, hence the separate test. Single dots are needed, as in
    // "21.1.0", which gives "neoforge-21.1.0-universal.jar"; "21..0" is refused.
    if (loader != "neoforge" || version.empty() || version.size() > 64 || !plain ||
        version.find("..") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{port / "loader" / fmt::format("neoforge-{}-universal.jar", version),
                     fmt::format("https://{}/releases/net/neoforged/neoforge/{}/neoforge-{}-universal.jar",
                                 hosts.neoforge_maven, version, version)};
}

}  // namespace varneth::port::downloads
