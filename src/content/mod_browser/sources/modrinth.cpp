/*
 * Talks to Modrinth's API and turns its JSON answers into the source-neutral projects, versions
 * and files that the mod browser uses. Requests go through `modrinth_request`, which maps
 * transport trouble, HTTP refusals and unreadable bodies to a failure with a text; `modrinth_get`
 * keeps just that text. The read functions then pull fields through tolerant helpers, so a missing
 * or mistyped optional field becomes an empty value, while an element without its required ids is
 * dropped. `ModrinthSource` ties both halves together, and `pick_kind_handler` chooses the source
 * object to use.
 */
#include "content/mod_browser/sources/sources.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/http/http_agents.hpp"
#include "services/http/json_request.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::mod_browser::sources {

using nlohmann::json;

namespace {

// Indexed by the value of ProjectKind and searched to get the kind back, so the order must stay
// that of the enum. The source names below depend on SourceNumber in the same way.
constexpr std::array<std::string_view, 5> k_kind_words = {"resourcepack", "modpack", "mod", "shader", "datapack"};
constexpr std::array<std::string_view, 3> k_source_names = {"Modrinth", "CurseForge", "Varneth"};

// Returns a reference into `object`, or to one shared null, so calls can be nested without checks:
// `member(member(answer, "license"), "id")` is null when either level is missing. The object must
// outlive the result, so don't pass a temporary and keep the reference.
json const& member(json const& object, std::string_view key) {
    static json const s_null;
    if (!object.is_object()) return s_null;
    auto found = object.find(key);
    return found == object.end() ? s_null : *found;
}

std::string text_or_empty(json const& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

std::vector<std::string> texts(json const& value) {
    std::vector<std::string> list;
    if (!value.is_array()) return list;
    for (auto const& item : value) {
        // Items of another type are skipped, so the list can be shorter than the array.
        if (item.is_string()) list.push_back(item.get<std::string>());
    }
    return list;
}

std::uint64_t count(json const& value) {
    // Parsed non-negative integers are stored as unsigned and take this line; the next one covers
    // a signed value that isn't negative. -5, 2.5 and "7" all give 0.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return 0;
}

// Hashes are brought to lower case so that their spelling doesn't matter in a comparison; a
// missing hash stays empty instead of becoming an empty text.
std::optional<std::string> lower_hex(json const& value) {
    if (!value.is_string()) return std::nullopt;
    return base::ascii_lower(value.get<std::string>());
}

std::optional<std::string> icon(json const& value) {
    // An empty address counts as no icon, so a present value has text in it.
    if (!value.is_string() || value.get<std::string>().empty()) return std::nullopt;
    return value.get<std::string>();
}

std::string page_link(ProjectKind kind, std::string_view slug) {
    return fmt::format("{}/{}/{}", endpoints::endpoint(endpoints::Endpoint::ModrinthSite), project_kind_word(kind), slug);
}

// Modrinth joins the outer groups with AND and the entries inside a group with OR:
// [["project_type:mod"],["categories:iris","categories:optifine"]] asks for the first and either
// of the others.
std::string facet_text(std::vector<std::vector<std::string>> const& groups) {
    json array = json::array();
    for (auto const& group : groups) array.push_back(group);
    return array.dump();
}

bool is_zip_name(std::string_view name) {
    auto dot = name.rfind('.');
    // Looks at the last extension and ignores case: "a.ZIP" passes, "a.zip.txt" and "zip" don't.
    return dot != std::string_view::npos && base::equal_ignoring_ascii_case(name.substr(dot + 1), "zip");
}

bool lists(std::vector<std::string> const& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace

std::string_view source_name(SourceNumber source) {
    return k_source_names[static_cast<std::size_t>(source)];
}

std::string_view project_kind_word(ProjectKind kind) {
    return k_kind_words[static_cast<std::size_t>(kind)];
}

// The reverse of `project_kind_word`; the position in the table is the enum value. An unknown word
// gives nothing, and the project readers then drop the project.
std::optional<ProjectKind> project_kind_from_word(std::string_view word) {
    for (std::size_t i = 0; i < k_kind_words.size(); ++i) {
        if (k_kind_words[i] == word) return static_cast<ProjectKind>(i);
    }
    return std::nullopt;
}

std::string percent_encode_unreserved(std::string_view text) {
    std::string encoded;
    for (char c : text) {
        // A plain char may be negative for bytes above 127, which would break the range tests and
        // the hex form. As unsigned bytes, a UTF-8 "é" becomes "%C3%A9".
        auto byte = static_cast<unsigned char>(c);
        bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            encoded += c;
        } else {
            // Slashes are encoded as well, so an id put into a path stays one segment and can't
            // add to the path or the query.
            encoded += fmt::format("%{:02X}", byte);
        }
    }
    return encoded;
}

// `wanted` names what was asked for and is used just for a 404; without it the bare status is
// reported. The failure's kind lets a caller tell a missing connection from an answer that was no
// use.
Result<json, SourceFailure> modrinth_request(std::string const& path, std::string_view wanted) {
    auto failed_with = [](SourceFailure::Kind kind, std::string text) {
        return tl::unexpected(SourceFailure{kind, std::move(text)});
    };
    using Kind = SourceFailure::Kind;
    http::Request request;
    request.url = endpoints::endpoint(endpoints::Endpoint::ModrinthApi) + path;
    request.agent = *http::agent_for_url("browser", request.url);
    // A redirect away from https is refused by the HTTP layer and comes back below as a failure
    // with `refused_redirect` set.
    request.agent.redirect_schemes = http::RedirectSchemes::HttpsOnly;
    auto outcome = http::send_request(request);
    if (auto const* failed = std::get_if<http::Failed>(&outcome)) {
        // Must be tested before the general case: here the connection worked, so it would be wrong
        // to report NoConnection.
        if (failed->refused_redirect) {
            return failed_with(Kind::Other, failed->message());
        }
        return failed_with(Kind::NoConnection, fmt::format("No connection to Modrinth: {}", failed->description));
    }
    if (auto const* refused = std::get_if<http::Refused>(&outcome)) {
        // 429 is the HTTP status for too many requests, so the text asks the player to wait.
        if (refused->response.status == 429) {
            return failed_with(Kind::Other, "Modrinth asks to slow down: try again in a minute.");
        }
        if (refused->response.status == 404 && !wanted.empty()) {
            return failed_with(Kind::Other, fmt::format("Modrinth has no {}.", wanted));
        }
        return failed_with(Kind::Other, fmt::format("Modrinth answered {}.", refused->response.status));
    }
    // Failed and Refused have returned above, which leaves Answered as the alternative that
    // `std::get` expects.
    auto const& body = std::get<http::Answered>(outcome).response.body;
    try {
        // `json::parse` throws on malformed text; the catch turns that into an ordinary failure,
        // so callers need no try block.
        return json::parse(body);
    } catch (json::exception const& error) {
        return failed_with(Kind::Other, fmt::format("Modrinth's answer wasn't readable: {}", error.what()));
    }
}

Result<json> modrinth_get(std::string const& path, std::string_view wanted) {
    auto answer = modrinth_request(path, wanted);
    if (!answer) return fail(std::move(answer.error().text));
    return std::move(*answer);
}

// Builds the path and query of a search. Each filter adds a group to `groups`, which narrows the
// result further; the groups are encoded together at the end.
std::string search_path(SearchQuery const& query) {
    std::vector<std::vector<std::string>> groups;
    auto kind_word = std::string(project_kind_word(query.kind));
    groups.push_back({"project_type:" + kind_word});
    // Remembers that the stricter server facet is already in, so the side filter below doesn't add
    // a weaker one.
    bool server_required = false;
    // A version the player chose wins over everything, even `show_everything`. Without one,
    // resource packs, mods and data packs are held to the played version, while modpacks and
    // shaders get no version facet.
    if (query.game_version) {
        groups.push_back({"versions:" + *query.game_version});
    } else if (!query.show_everything &&
               (query.kind == ProjectKind::ResourcePack || query.kind == ProjectKind::Mod ||
                query.kind == ProjectKind::DataPack)) {
        groups.push_back({"versions:" + std::string(k_played_version)});
        if (query.kind == ProjectKind::Mod) {
            // Belongs to the default mod search alone: choosing a game version or showing
            // everything leaves it out.
            groups.push_back({"server_side:required"});
            server_required = true;
        }
    }
    if (!query.show_everything && query.kind == ProjectKind::ResourcePack) {
        groups.push_back({"categories!=modded"});
    }
    if (query.loader) {
        // Quilt can also load Fabric mods, so either category will do.
        if (*query.loader == "quilt") {
            groups.push_back({"categories:quilt", "categories:fabric"});
        } else {
            groups.push_back({"categories:" + *query.loader});
        }
    } else if (query.kind == ProjectKind::Mod) {
        // Without a chosen loader, one of the four that `lists_java_loader` knows is enough. This
        // keeps out projects filed as mods that have none of them.
        groups.push_back({"categories:neoforge", "categories:fabric", "categories:forge", "categories:quilt"});
    } else if (query.kind == ProjectKind::Shader) {
        groups.push_back({"categories:iris", "categories:optifine"});
    }
    for (auto const& category : query.categories) {
        // One group for each category, so a project must have all the chosen ones, not just one.
        groups.push_back({"categories:" + category});
    }
    if (query.side == SearchSide::Client) {
        groups.push_back({"client_side!=unsupported"});
    } else if (query.side == SearchSide::Server && !server_required) {
        groups.push_back({"server_side!=unsupported"});
    }
    // 0 becomes 1 and 500 becomes 100. `search_page` repeats this clamp to tell whether a page
    // came back full, so both must change together.
    auto limit = std::clamp<std::uint64_t>(query.limit, 1, 100);
    // Indexed by the value of the query's sort, so the names must keep that enum's order.
    std::string_view sort_names[] = {"relevance", "downloads", "follows", "newest", "updated"};
    // With no sort chosen and no text there is nothing to be relevant to, so the most downloaded
    // come first.
    auto sort = query.sort ? sort_names[static_cast<std::size_t>(*query.sort)]
                           : (query.text.empty() ? std::string_view("downloads") : std::string_view("relevance"));
    auto path = fmt::format("/search?facets={}&index={}&offset={}&limit={}", percent_encode_unreserved(facet_text(groups)), sort,
                            query.offset, limit);
    if (!query.text.empty()) {
        path += "&query=" + percent_encode_unreserved(query.text);
    }
    return path;
}

std::optional<SourceFile> read_modrinth_file(json const& file) {
    auto const& url = member(file, "url");
    auto const& filename = member(file, "filename");
    // A file can't be fetched or stored without these two; the hashes, size and primary flag may
    // be missing and then stay empty, 0 or false.
    if (!url.is_string() || !filename.is_string()) return std::nullopt;
    SourceFile read;
    read.url = url.get<std::string>();
    read.filename = filename.get<std::string>();
    auto const& hashes = member(file, "hashes");
    read.sha512 = lower_hex(member(hashes, "sha512"));
    read.sha1 = lower_hex(member(hashes, "sha1"));
    read.size = count(member(file, "size"));
    auto const& primary = member(file, "primary");
    read.primary = primary.is_boolean() && primary.get<bool>();
    return read;
}

// A hit of a search names its fields differently from a project answer: `project_id` for `id`,
// `versions` for `game_versions`, and `license` as plain text instead of an object. That is why
// `read_modrinth_project` is a separate reader.
std::optional<SourceProject> read_search_hit(json const& hit) {
    auto const& type = member(hit, "project_type");
    auto kind = type.is_string() ? project_kind_from_word(type.get<std::string>()) : std::nullopt;
    auto const& id = member(hit, "project_id");
    if (!kind || !id.is_string()) return std::nullopt;
    SourceProject project;
    project.id = id.get<std::string>();
    project.slug = text_or_empty(member(hit, "slug"));
    project.title = text_or_empty(member(hit, "title"));
    project.description = text_or_empty(member(hit, "description"));
    project.author = text_or_empty(member(hit, "author"));
    project.license = text_or_empty(member(hit, "license"));
    project.game_versions = texts(member(hit, "versions"));
    project.tags = texts(member(hit, "categories"));
    project.icon_url = icon(member(hit, "icon_url"));
    project.downloads = count(member(hit, "downloads"));
    project.kind = *kind;
    // Needs the slug, so it comes after the slug has been read.
    project.page_url = page_link(*kind, project.slug);
    return project;
}

// Uses `modrinth_request` directly, so the caller still gets the failure's kind, which
// `modrinth_get` would drop.
Result<SourceVersion, SourceFailure> modrinth_version(std::string const& version_id) {
    auto answer = TRY(modrinth_request("/version/" + percent_encode_unreserved(version_id)));
    auto version = read_modrinth_version(answer);
    if (!version) {
        return tl::unexpected(SourceFailure{.text = fmt::format("Modrinth: no version {}.", version_id)});
    }
    return std::move(*version);
}

namespace {

// Keeps the ids in the address to a bounded number: 250 ids go out as three requests of 100, 100
// and 50.
constexpr std::size_t k_ids_per_request = 100;

// The elements of the answers to `path` + "?ids=" for the ids, a batch at a time.
Result<std::vector<json>> modrinth_get_by_ids(std::string_view path, std::vector<std::string> const& ids) {
    std::vector<json> found;
    // With no ids the loop doesn't run, so no request is sent and the result is an empty list.
    for (std::size_t start = 0; start < ids.size(); start += k_ids_per_request) {
        auto batch = json::array();
        for (auto i = start; i < std::min(ids.size(), start + k_ids_per_request); ++i) batch.push_back(ids[i]);
        // The ids travel as a JSON array inside the query, so its quotes and brackets must be
        // encoded. If one batch fails, the whole call fails and the earlier batches are discarded.
        auto answer = TRY(modrinth_get(fmt::format("{}?ids={}", path, percent_encode_unreserved(batch.dump()))));
        if (!answer.is_array()) {
            return fail("Modrinth's answer wasn't readable: {} gave no list.", path);
        }
        for (auto& one : answer) found.push_back(std::move(one));
    }
    return found;
}

}  // namespace

Result<std::vector<SourceVersion>> modrinth_versions(std::vector<std::string> const& ids) {
    std::vector<SourceVersion> versions;
    for (auto const& answer : TRY(modrinth_get_by_ids("/versions", ids))) {
        // Unreadable answers are left out, so the result can be shorter than `ids`: match by id,
        // not by position.
        if (auto version = read_modrinth_version(answer)) versions.push_back(std::move(*version));
    }
    return versions;
}

Result<std::vector<SourceProject>> modrinth_projects(std::vector<std::string> const& ids) {
    std::vector<SourceProject> projects;
    for (auto const& answer : TRY(modrinth_get_by_ids("/projects", ids))) {
        if (auto project = read_modrinth_project(answer)) projects.push_back(std::move(*project));
    }
    return projects;
}

// A version is dropped only without a files array or a text id. A dependency that can't be met
// does not drop it but sets `blocked`, so it can still be listed with the reason while
// `pick_version` passes over it.
std::optional<SourceVersion> read_modrinth_version(json const& version) {
    auto const& files = member(version, "files");
    auto const& id = member(version, "id");
    if (!files.is_array() || !id.is_string()) return std::nullopt;
    SourceVersion read;
    read.id = id.get<std::string>();
    for (auto const& file : files) {
        // An unreadable file is skipped, so `files` may end up empty even though the array was
        // not.
        if (auto one = read_modrinth_file(file)) read.files.push_back(std::move(*one));
    }
    auto const& dependencies = member(version, "dependencies");
    if (dependencies.is_array()) {
        for (auto const& dependency : dependencies) {
            auto const& type = member(dependency, "dependency_type");
            auto const& project = member(dependency, "project_id");
            auto const& pinned = member(dependency, "version_id");
            // Types other than "required" and "optional" add nothing to the record.
            if (type == "required") {
                if (!project.is_string()) {
                    // The first reason found is kept; later dependencies don't overwrite it.
                    if (!read.blocked) {
                        read.blocked = std::string(i18n::tr(
                            "This version has a required dependency without a project ID. It cannot be installed."));
                    }
                } else if (!pinned.is_null()) {
                    if (!read.blocked) {
                        read.blocked = std::string(i18n::tr("This version has a required dependency pinned to a "
                                                            "specific version. The installer cannot honor that pin."));
                    }
                } else {
                    read.required.push_back(project.get<std::string>());
                }
            } else if (type == "optional") {
                OptionalDependency optional;
                // An optional dependency can't block the version, so it is recorded with whichever
                // of its three names are present, perhaps none.
                if (project.is_string()) optional.project_id = project.get<std::string>();
                if (pinned.is_string()) optional.version_id = pinned.get<std::string>();
                if (auto const& name = member(dependency, "file_name"); name.is_string()) {
                    optional.file_name = name.get<std::string>();
                }
                read.optional.push_back(std::move(optional));
            }
        }
    }
    read.version_number = text_or_empty(member(version, "version_number"));
    read.project_id = text_or_empty(member(version, "project_id"));
    read.date_published = text_or_empty(member(version, "date_published"));
    read.game_versions = texts(member(version, "game_versions"));
    read.loaders = texts(member(version, "loaders"));
    return read;
}

Result<std::vector<SourceProject>> ContentSource::search(SearchQuery const& query) const {
    // For callers that don't page: the offset and the has-more flag are dropped.
    return TRY(search_page(query)).projects;
}

Result<SearchPage> ModrinthSource::search_page(SearchQuery const& query) const {
    auto answer = TRY(modrinth_get(search_path(query)));
    auto const& hits = member(answer, "hits");
    if (!hits.is_array()) {
        return fail("{}", i18n::tr("The search didn't go through."));
    }
    // Must equal the limit that `search_path` sent, or a full page would be taken for a short one.
    auto limit = std::clamp<std::uint64_t>(query.limit, 1, 100);
    SearchPage page;
    auto n = static_cast<std::uint64_t>(hits.size());
    // Counts the raw hits, not the projects kept below: if 3 of 20 hits are unreadable, the next
    // page still starts 20 further on, and nothing is shown twice.
    page.next_offset = query.offset + n;
    // A short page is the last one. A full page may be too, so the total decides when there is
    // one: offset 40 with 20 hits of 60 gives 60 < 60, hence no more. Without a usable total, a
    // full page counts as having more.
    page.has_more = n == limit;
    if (page.has_more) {
        if (auto const& total = member(answer, "total_hits"); total.is_number_integer() && total.get<std::int64_t>() >= 0) {
            page.has_more = query.offset + n < total.get<std::uint64_t>();
        }
    }
    for (auto const& hit : hits) {
        auto project = read_search_hit(hit);
        if (!project) continue;
        // Such a hit may carry another project type, so the kind is set from the query. The link
        // was built from the hit's own type and has to be built again.
        if (query.kind == ProjectKind::DataPack) {
            project->kind = ProjectKind::DataPack;
            project->page_url = page_link(ProjectKind::DataPack, project->slug);
        }
        page.projects.push_back(std::move(*project));
    }
    return page;
}

// Reads the project and version ids back out of a download address on Modrinth's file server,
// without a request. An address elsewhere or of another shape gives nothing.
std::optional<ModrinthFileIds> modrinth_file_ids(std::string_view address) {
    // The closing slash makes the host match in full; without it, a longer host name that starts
    // the same way would pass.
    auto server = endpoints::endpoint(endpoints::Endpoint::ModrinthCdn) + "/";
    if (!address.starts_with(server)) return std::nullopt;
    std::vector<std::string_view> parts;
    // Splits at each slash and leaves the loop after the last part, which has none behind it. Two
    // slashes in a row give an empty part, which is refused below where an id should be.
    for (auto rest = address.substr(server.size());;) {
        auto slash = rest.find('/');
        parts.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    auto n = parts.size();
    // Counted from the end, so folders in front don't matter: "data/AB/versions/CD/x.jar" has n =
    // 5 and gives AB and CD. The size test must come first, since the indexes are unsigned and
    // would wrap.
    if (n < 4 || parts[n - 3] != "versions" || parts[n - 4].empty() || parts[n - 2].empty()) return std::nullopt;
    return ModrinthFileIds{std::string(parts[n - 4]), std::string(parts[n - 2])};
}

std::optional<SourceProject> read_modrinth_project(json const& answer) {
    auto const& type = member(answer, "project_type");
    auto kind = type.is_string() ? project_kind_from_word(type.get<std::string>()) : std::nullopt;
    auto const& id = member(answer, "id");
    if (!kind || !id.is_string()) {
        return std::nullopt;
    }
    SourceProject project;
    project.id = id.get<std::string>();
    project.kind = *kind;
    project.slug = text_or_empty(member(answer, "slug"));
    project.tags = texts(member(answer, "loaders"));
    // Resource packs also get their categories as tags, after the loaders; for other kinds the
    // tags are the loaders alone.
    if (*kind == ProjectKind::ResourcePack) {
        for (auto const& key : {"categories", "additional_categories"}) {
            auto more = texts(member(answer, key));
            project.tags.insert(project.tags.end(), more.begin(), more.end());
        }
    }
    project.title = text_or_empty(member(answer, "title"));
    project.description = text_or_empty(member(answer, "description"));
    project.downloads = count(member(answer, "downloads"));
    project.icon_url = icon(member(answer, "icon_url"));
    project.license = text_or_empty(member(member(answer, "license"), "id"));
    project.game_versions = texts(member(answer, "game_versions"));
    // kind is set: a project without one returned above; g++ 12 at -O2 loses that through
    // the optional's storage.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    project.page_url = page_link(*kind, project.slug);
#pragma GCC diagnostic pop
    return project;
}

Result<SourceProject> ModrinthSource::project(std::string const& id_or_slug) const {
    // The second argument makes a 404 read "Modrinth has no project ..." with the id that was
    // asked for.
    auto answer = TRY(modrinth_get("/project/" + percent_encode_unreserved(id_or_slug), "project " + id_or_slug));
    auto project = read_modrinth_project(answer);
    if (!project) {
        return fail("Modrinth: {} is not a pack Varneth loads.", id_or_slug);
    }
    return std::move(*project);
}

// Gives a project's listed versions, newest first, which is the order `pick_version` relies on. An
// answer that is no array counts as no versions, not as an error.
Result<std::vector<SourceVersion>> ModrinthSource::versions(SourceProject const& project) const {
    auto answer = TRY(modrinth_get("/project/" + percent_encode_unreserved(project.id) + "/version"));
    std::vector<SourceVersion> list;
    if (!answer.is_array()) return list;
    for (auto const& element : answer) {
        auto const& status = member(element, "status");
        // A version without a status is kept; just a stated status other than "listed" leaves it
        // out.
        if (status.is_string() && status.get<std::string>() != "listed") continue;
        auto version = read_modrinth_version(element);
        if (!version) continue;
        if (project.kind == ProjectKind::Shader) {
            // The files are filtered before the emptiness test, so a shader version offering
            // nothing but jars goes out as a whole.
            std::erase_if(version->files, [](SourceFile const& file) { return !is_zip_name(file.filename); });
            if (version->files.empty() || version->loaders.empty() ||
                (!lists(version->loaders, "iris") && !lists(version->loaders, "optifine"))) {
                continue;
            }
        }
        list.push_back(std::move(*version));
    }
    std::stable_sort(list.begin(), list.end(), [](SourceVersion const& a, SourceVersion const& b) {
        // The dates are compared as text, which is also time order for ISO dates in one format.
        // Versions without a date sort last, and equal dates keep the order of the answer.
        return a.date_published > b.date_published;
    });
    return list;
}

Result<std::filesystem::path> ModrinthSource::download(SourceFile const& file, std::filesystem::path const& folder,
                                                       downloads::Progress const& progress) const {
    return downloads::download_verified(file, folder, progress);
}

// The caller owns the returned object and must check for null, which is the result for CurseForge.
std::unique_ptr<ContentSource> pick_kind_handler(SourceNumber source) {
    switch (source) {
        case SourceNumber::Modrinth: return std::make_unique<ModrinthSource>();
        case SourceNumber::Varneth: return std::make_unique<OwnIndexSource>();
        case SourceNumber::CurseForge: return nullptr;
    }
    return nullptr;
}

}  // namespace varneth::mod_browser::sources
