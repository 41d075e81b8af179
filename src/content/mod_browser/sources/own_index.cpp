/*
 * Turns the loaded mod index into what the mod browser shows: search pages, project details,
 * version lists, labels and the reasons something can't be installed. The OwnIndexSource methods
 * load the index when called, look projects up in it and pass them through source_project_of and
 * source_version_of, which copy index entries into the browser's types. Whether a version can be
 * installed rests on shared tests: the played game version, unknown capabilities, the served
 * shader API and withdrawals. The shader test reads a record tied to the calling thread, so the
 * same index can give different answers on threads working for different games.
 */
#include <fcntl.h>

#include <fmt/core.h>

#include <algorithm>
#include <set>

#include "base/text.hpp"
#include "content/mod_browser/install_texts.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "content/mod_index/mod_index.hpp"
#include "content/native_mods/build_labels.hpp"
#include "content/shader_packs/shader_api_record.hpp"
#include "mod_package/index/index_load.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::mod_browser::sources {

namespace index = mod_package::index;

namespace {

// The site whose project pages the index links to.
constexpr std::string_view k_site_root = "https://varneth.dev";

// Several index kinds fold into one browser kind, so a NativeMod is found under Mod and a Shader
// beside a Shaderpack. Other has no browser kind: source_project_of then returns nothing, and
// project() turns that into an error.
std::optional<ProjectKind> browser_kind(index::PackageKind const& kind) {
    switch (kind.value) {
        case index::PackageKind::Resourcepack: return ProjectKind::ResourcePack;
        case index::PackageKind::Modpack: return ProjectKind::Modpack;
        case index::PackageKind::Mod:
        case index::PackageKind::NativeMod: return ProjectKind::Mod;
        case index::PackageKind::Shader:
        case index::PackageKind::Shaderpack: return ProjectKind::Shader;
        case index::PackageKind::Datapack: return ProjectKind::DataPack;
        case index::PackageKind::Other: return std::nullopt;
    }
    return std::nullopt;
}

bool for_played_game(index::Version const& version) {
    return version.game == k_played_version;
}

// The game's shader loader refuses a pack made for a shader API it doesn't serve, so
// the registry offers no such version. What it serves is the record of the game this
// thread's operation is for.
bool shader_api_refused(index::Project const& project, index::Version const& version) {
    // Only the Shader kind is tied to an API here. A Shaderpack passes whatever its api field
    // holds, although both share one browser kind.
    if (project.kind.value != index::PackageKind::Shader) {
        return false;
    }
    // Held in a local so that begin and end below belong to the same list.
    auto served = shader_packs::thread_served_shader_apis();
    return std::find(served.begin(), served.end(), version.api) == served.end();
}

// Looks the withdrawal up by project id and file hash, not by version number. The result is null
// when nothing was withdrawn; callers test it before reading the reason.
index::Revoked const* revocation(index::Index const& index, index::Project const& project,
                                 index::Version const& version) {
    return index::find_withdrawal(index, project.id, version.file.sha256);
}

std::string joined(std::vector<std::string> const& list, std::string_view separator) {
    std::string text;
    for (auto const& item : list) {
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}

// Kept in one function because hidden_earlier_count recognises these projects by comparing
// project_status with this exact text. Wording the note differently in one of the two places would
// make the count miss them.
std::string earlier_system_note() {
    return std::string(i18n::tr("Made for Varneth's earlier mod system: it can't be installed yet."));
}

// Why a project can't be installed, when it can't.
std::optional<std::string> project_status(index::Index const& index, index::Project const& project) {
    std::vector<index::Version const*> fitting;
    for (auto const& version : project.versions) {
        if (for_played_game(version)) fitting.push_back(&version);
    }
    // No status is also given when no version fits the played game at all. Past this point at
    // least one version fits and every fitting one is ruled out by capabilities, shader API or
    // withdrawal.
    if (fitting.empty() || installable_version(index, project)) {
        return std::nullopt;
    }
    // The shader message needs every fitting version to be refused for its API. The text names
    // only the first one's API, so with versions made for two different unserved APIs just the
    // first is shown.
    if (std::all_of(fitting.begin(), fitting.end(),
                    [&](index::Version const* version) { return shader_api_refused(project, *version); })) {
        return i18n::tr_with(
            "Made for shader API {api}: this Varneth serves {apis}.",
            {{"api", fitting.front()->api}, {"apis", joined(shader_packs::thread_served_shader_apis(), ", ")}});
    }
    // One fitting version with unknown capabilities is enough to pass over the withdrawal text
    // below and end with the earlier-system note, even if another fitting version was taken down.
    bool unknown_capabilities = std::any_of(fitting.begin(), fitting.end(), [](index::Version const* version) {
        return !version->capabilities.unknown.empty();
    });
    for (auto const* version : fitting) {
        if (auto const* revoked = revocation(index, project, *version); revoked && !unknown_capabilities) {
            return i18n::tr_with("Taken down: {reason}", {{"reason", revoked->reason}});
        }
    }
    // Reached only when a fitting version has unknown capabilities. Without one, and with not all
    // of them refused for their API, at least one must be withdrawn, and the loop has already
    // returned its reason.
    return earlier_system_note();
}

// The summary cut to a line: at the last white space, with "…", when it is long and
// ends in a letter or digit.
std::string short_summary(std::string const& summary) {
    std::size_t characters = 0;
    for (unsigned char c : summary) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so this counts code
        // points rather than bytes: "é" takes two bytes but counts once.
        if ((c & 0xC0) != 0x80) ++characters;
    }
    // A long text that ends in punctuation is taken as a finished sentence and kept whole. One
    // that ends in a letter or digit may stop in mid-word, so its last word is dropped: a long
    // summary ending in "fast, and fu" then ends in "fast, and…". The cast matters because
    // std::isalnum is undefined for negative char values.
    if (characters < 160 || summary.empty() || !std::isalnum(static_cast<unsigned char>(summary.back()))) {
        return summary;
    }
    auto cut = summary.find_last_of(" \t\n");
    if (cut == std::string::npos) {
        return summary;
    }
    // Punctuation left at the cut goes too, so "maps, too" cut after the comma gives "maps…" and
    // not "maps,…".
    auto kept = summary.substr(0, cut);
    while (!kept.empty() && (kept.back() == ',' || kept.back() == ':' || kept.back() == ';')) kept.pop_back();
    return kept + "…";
}

// Every word occurs in the id, name, summary, authors or tags, ignoring ASCII case. A
// word holds no white space, so it never spans two of them once they are joined with
// spaces: each is searched on its own, without building the joined text.
bool contains_lowered(std::string_view haystack, std::string_view lowered_word) {
    // Lowers only the haystack, so the word must arrive already lowered: a capital left in it
    // could never match. Bytes outside A to Z pass through unchanged, which leaves UTF-8 sequences
    // intact.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(haystack.begin(), haystack.end(), lowered_word.begin(), lowered_word.end(),
                       [&](char a, char b) { return lower(a) == b; }) != haystack.end();
}

// Words may match in different fields, such as one in the name and another in a tag. An empty word
// list matches every project, so a blank search lists them all.
bool matches_search_text(index::Project const& project, std::vector<std::string> const& lowered_words) {
    for (auto const& word : lowered_words) {
        bool found = contains_lowered(project.id, word) || contains_lowered(project.name, word) ||
                     contains_lowered(project.summary, word);
        for (auto const* list : {&project.authors, &project.tags}) {
            for (auto const& item : *list) found = found || contains_lowered(item, word);
        }
        if (!found) return false;
    }
    return true;
}

// Exact, case-sensitive comparison. An empty wanted list is satisfied by anything, so a query
// without categories or tags filters nothing.
bool holds_all(std::vector<std::string> const& have, std::vector<std::string> const& wanted) {
    return std::all_of(wanted.begin(), wanted.end(), [&](std::string const& one) {
        return std::find(have.begin(), have.end(), one) != have.end();
    });
}

// Gives the latest publication date when newest is true, otherwise the earliest. Dates are
// compared as text, so the result follows time only for formats that sort that way, such as
// year-month-day. A project without versions gives an empty string, which search_page sorts after
// any date.
std::string published_bound(index::Project const& project, bool newest) {
    std::string bound;
    for (auto const& version : project.versions) {
        if (bound.empty() || (newest ? version.published > bound : version.published < bound)) bound = version.published;
    }
    return bound;
}

}  // namespace

bool index_is_local() {
    return !mod_index::mod_index_url().starts_with("https://");
}

// Takes the first version in index order that passes the tests, without comparing version numbers.
// The pointer leads into the given project and is valid only as long as that project is; null
// means nothing can be installed.
index::Version const* installable_version(index::Index const& index, index::Project const& project) {
    for (auto const& version : project.versions) {
        if (for_played_game(version) && version.capabilities.unknown.empty() && !shader_api_refused(project, version) &&
            !revocation(index, project, version)) {
            return &version;
        }
    }
    return nullptr;
}

std::optional<SourceProject> source_project_of(index::Index const& index, index::Project const& project) {
    auto kind = browser_kind(project.kind);
    if (!kind) return std::nullopt;
    SourceProject made;
    made.id = project.id;
    made.slug = project.id;
    made.title = project.name;
    made.author = joined(project.authors, ", ");
    made.license = project.license;
    made.icon_url = project.icon;
    made.downloads = project.downloads;
    made.stars = repo_stars(project).value_or(0);
    made.source = SourceNumber::Varneth;
    made.kind = *kind;
    made.description = short_summary(project.summary);
    made.page_url = fmt::format("{}/mods/{}", k_site_root, project.id);
    for (auto const& version : project.versions) {
        // Only neighbouring repeats are merged. Versions for games A, A, B give A, B, while A, B,
        // A keeps all three entries.
        if (made.game_versions.empty() || made.game_versions.back() != version.game) {
            made.game_versions.push_back(version.game);
        }
    }
    made.tags = {"varneth"};
    // An empty note means there is nothing to report. search_page uses it to move projects with a
    // note behind the others.
    made.note = project_status(index, project);
    return made;
}

SourceVersion source_version_of(index::Index const& index, index::Project const& project,
                                index::Version const& version) {
    SourceVersion made;
    made.id = version.version;
    made.version_number = version.version;
    made.date_published = version.published;
    made.game_versions = {version.game};
    made.loaders = {"varneth"};
    made.files.push_back(SourceFile{.url = version.file.url,
                                    .filename = version.file.name,
                                    .sha256 = version.file.sha256,
                                    .size = version.file.size,
                                    .primary = true});
    for (auto const& requirement : version.requirements) made.required.push_back(requirement.id);
    // The order decides which reason is shown when several apply: withdrawal first, then unknown
    // capabilities, then shader API. This differs from project_status, where unknown capabilities
    // hide a withdrawal. If none applies, blocked stays unset.
    if (auto const* revoked = revocation(index, project, version)) {
        made.blocked = "taken down: " + revoked->reason;
    } else if (!version.capabilities.unknown.empty()) {
        made.blocked = i18n::tr_with("Can't install: it was made for Varneth's earlier mod system ({names})",
                                     {{"names", joined(version.capabilities.unknown, ", ")}});
    } else if (shader_api_refused(project, version)) {
        made.blocked =
            i18n::tr_with("needs shader API {api}; this Varneth serves {apis}",
                          {{"api", version.api}, {"apis", joined(shader_packs::thread_served_shader_apis(), ", ")}});
    }
    return made;
}

// Reduces a repository address to host, owner and name, or gives nothing when it doesn't fit. With
// the host followed by "/abc/tool.git#readme", the owner is "abc", the name is cut at "#" to
// "tool.git" and then loses its suffix, and the result ends in "/abc/tool".
std::optional<std::string> canonical_repo_url(std::string_view address) {
    auto host = endpoints::endpoint(endpoints::Endpoint::GithubWeb);
    // The slash check stops a longer host name that merely begins with the expected one from
    // passing.
    if (!address.starts_with(host) || address.substr(host.size()).substr(0, 1) != "/") return std::nullopt;
    address.remove_prefix(host.size() + 1);
    auto part_end = [](std::string_view rest) { return std::min(rest.find_first_of("#/?"), rest.size()); };
    auto owner = address.substr(0, part_end(address));
    constexpr std::string_view k_letters_digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    bool owner_ok = !owner.empty() && owner.size() <= 39 && !owner.starts_with('-') && !owner.ends_with('-') &&
                    owner.find("--") == std::string_view::npos &&
                    owner.find_first_not_of(std::string(k_letters_digits) + "-") == std::string_view::npos;
    // An address that ends right after the owner has no name part. Leaving here also keeps the
    // substr below from starting past the end, which would throw.
    if (!owner_ok || owner.size() + 1 > address.size()) return std::nullopt;
    auto rest = address.substr(owner.size() + 1);
    auto name = rest.substr(0, part_end(rest));
    if (name.ends_with(".git")) name.remove_suffix(4);
    // Tested after the suffix is removed, so a name that was only ".git" is now empty and refused.
    // The leading-dot rule also refuses "." and "..".
    bool name_ok = !name.empty() && name.size() <= 100 && !name.starts_with('.') &&
                   name.find_first_not_of(std::string(k_letters_digits) + "-._") == std::string_view::npos;
    if (!name_ok) return std::nullopt;
    return fmt::format("{}/{}/{}", host, owner, name);
}

std::optional<std::uint64_t> repo_stars(index::Project const& project) {
    // Zero stars count as unknown, and a count is passed on only if the source is a recognisable
    // repository address.
    if (project.stars == 0 || !canonical_repo_url(project.source)) return std::nullopt;
    return project.stars;
}

// Both parts must hold: exactly one author with this exact spelling, and a source under the
// project's own account. The closing slash in the prefix keeps out accounts whose names only begin
// the same way.
bool made_by_varneth(index::Project const& project) {
    return project.authors == std::vector<std::string>{"Varneth"} &&
           project.source.starts_with(endpoints::endpoint(endpoints::Endpoint::GithubWeb) + "/varneth-labs/");
}

std::vector<std::string> project_labels(std::string const& project_id) {
    auto loaded = mod_index::load_mod_index();
    // A failed load and an unknown id both give an empty list, so a caller can't tell them apart.
    if (!loaded) return {};
    auto const* project = index::find_project(**loaded, project_id);
    if (!project) return {};
    std::vector<std::string> labels;
    // An index entry may list no authors; the label still says whose it is not.
    labels.push_back(made_by_varneth(*project)    ? std::string(i18n::tr("Made by Varneth"))
                     : project->authors.empty() ? std::string(i18n::tr("Not made by the Varneth project"))
                                                : i18n::tr_with("Made by {authors}, not by the Varneth project",
                                                                {{"authors", joined(project->authors, ", ")}}));
    labels.emplace_back(project->key
                            ? i18n::tr("Signed by its author: Varneth checks it really is theirs")
                            : i18n::tr("Not signed by its author: Varneth checks the download arrives complete and "
                                       "unchanged"));
    if (project->kind.value == index::PackageKind::NativeMod) {
        labels.emplace_back(i18n::tr("Native code: it is built into the game and runs with full access to your "
                                     "computer. Its source was reviewed before it was listed"));
        for (auto const& version : project->versions) {
            if (!for_played_game(version)) continue;
            auto first = version.api.find('/');
            // Takes the part between the first and second slash: for "a/bcd/e" the first is at 1
            // and the second at 5, so 5 - 1 - 1 = 3 characters give "bcd". Without a second slash
            // the length becomes huge and substr stops at the end of the text. Without any slash
            // the commit is empty.
            auto commit = first == std::string::npos ? std::string()
                                                     : version.api.substr(first + 1, version.api.find('/', first + 1) -
                                                                                         first - 1);
            labels.push_back(i18n::tr_with("Built for {build}", {{"build", native_mods::other_build_label(commit)}}));
        }
    } else if (project->kind.value == index::PackageKind::Mod && !project->versions.empty()) {
        // Only the first listed version is described, whether or not it fits the played game.
        auto const& first = project->versions.front();
        capability_lines(first.capabilities.known, labels);
        // Unknown capabilities must be empty as well, or a mod whose requests weren't recognised
        // would be described as asking for nothing.
        if (first.capabilities.known.empty() && first.capabilities.unknown.empty()) {
            labels.emplace_back(i18n::tr("Asks for nothing beyond its own log"));
        }
    }
    return labels;
}

Result<SearchPage> OwnIndexSource::search_page(SearchQuery const& query) const {
    auto index = TRY(mod_index::load_mod_index());
    std::vector<std::string> words;
    for (auto word : base::split_white_space(query.text)) words.push_back(base::ascii_lower(word));
    // These pointers lead into the loaded index, which the local index handle must keep alive
    // until they have been converted below.
    std::vector<index::Project const*> found;
    for (auto const& project : index->projects) {
        if (browser_kind(project.kind) != query.kind || !matches_search_text(project, words) ||
            !holds_all(project.categories, query.categories) || !holds_all(project.tags, query.tags)) {
            continue;
        }
        if (!query.show_everything && std::none_of(project.versions.begin(), project.versions.end(), for_played_game)) {
            continue;
        }
        found.push_back(&project);
    }
    // Newest orders by a project's earliest publication date, Updated by its latest. A project
    // first published in January and updated in June is placed by January under the former and by
    // June under the latter. Other sort orders go by downloads alone.
    bool by_date = query.sort == SortOrder::Newest || query.sort == SortOrder::Updated;
    std::stable_sort(found.begin(), found.end(), [&](index::Project const* a, index::Project const* b) {
        if (by_date) {
            bool newest = query.sort == SortOrder::Updated;
            auto left = published_bound(*a, newest);
            auto right = published_bound(*b, newest);
            if (left != right) return left > right;
        }
        // Also settles equal dates. Projects with equal downloads too keep their index order,
        // because the sort is stable; without that, pages could overlap between calls.
        return a->downloads > b->downloads;
    });
    std::vector<SourceProject> projects;
    for (auto const* project : found) {
        if (auto made = source_project_of(*index, *project)) projects.push_back(std::move(*made));
    }
    // Must come before the page is cut, so that projects with a note follow the others across the
    // whole result and not just within a page. Being stable, it keeps the chosen sort order in
    // both groups.
    std::stable_partition(projects.begin(), projects.end(), [](SourceProject const& one) { return !one.note; });
    SearchPage page;
    // Both ends are clamped to the result size so the iterators stay in range. With 45 results,
    // offset 40 and limit 20, the end is 45: five projects are returned, next_offset is 45 and
    // has_more is false.
    auto offset = std::min<std::uint64_t>(query.offset, projects.size());
    auto end = std::min<std::uint64_t>(offset + query.limit, projects.size());
    page.projects.assign(projects.begin() + static_cast<std::ptrdiff_t>(offset),
                         projects.begin() + static_cast<std::ptrdiff_t>(end));
    page.next_offset = query.offset + page.projects.size();
    page.has_more = !page.projects.empty() && page.projects.size() == query.limit;
    // The window then finds the shown projects' ratings without waiting.
    page.hidden_earlier = hidden_earlier_count(*index);
    refresh_ratings();
    return page;
}

std::uint64_t hidden_earlier_count(index::Index const& index) {
    // A set, because a project may have several skipped records and must count once.
    std::set<std::string> ids;
    for (auto const& project : index.projects) {
        if (project_status(index, project) == earlier_system_note()) ids.insert(project.id);
    }
    for (auto const& skipped : index.skipped) {
        // Counts a skipped record only if it names no version and its project is absent from the
        // index. A project that lost single versions but is still listed is judged by the loop
        // above instead.
        if (!skipped.version && !index::find_project(index, skipped.project)) ids.insert(skipped.project);
    }
    return ids.size();
}

// Joins the reasons of every skipped record for this id, with "; " between them, so a refused
// entry reads differently from an id the index never mentioned. The id is used for matching and
// the name only for the text.
std::string not_in_registry_text(index::Index const& index, std::string_view id, std::string_view name) {
    std::string reasons;
    for (auto const& skipped : index.skipped) {
        if (skipped.project == id) reasons += (reasons.empty() ? "" : "; ") + skipped.reason;
    }
    if (reasons.empty()) return fmt::format("{} isn't in Varneth's registry.", name);
    return fmt::format("{} isn't in Varneth's registry: the registry's entry was refused ({}).", name, reasons);
}

Result<SourceProject> OwnIndexSource::project(std::string const& id) const {
    auto index = TRY(mod_index::load_mod_index());
    auto const* project = index::find_project(*index, id);
    if (!project) {
        return fail(not_in_registry_text(*index, id, id));
    }
    auto made = source_project_of(*index, *project);
    if (!made) {
        return fail("{} is a {} in Varneth's registry: this launcher can't install those yet.", project->name,
                    index::kind_name(project->kind));
    }
    return *made;
}

Result<std::vector<SourceVersion>> OwnIndexSource::versions(SourceProject const& project) const {
    auto index = TRY(mod_index::load_mod_index());
    auto const* found = index::find_project(*index, project.id);
    if (!found) {
        return fail("{} isn't in Varneth's registry.", project.title);
    }
    std::vector<SourceVersion> list;
    // Versions for other games and blocked ones are included; game_versions and blocked let the
    // caller tell them apart.
    for (auto const& version : found->versions) list.push_back(source_version_of(*index, *found, version));
    return list;
}

Result<std::filesystem::path> OwnIndexSource::download(SourceFile const& file, std::filesystem::path const& folder,
                                                       downloads::Progress const& progress) const {
    return downloads::fetch_to_folder(file, folder,
                                      index_is_local() ? downloads::LocalFiles::Allowed : downloads::LocalFiles::Refused,
                                      progress);
}

}  // namespace varneth::mod_browser::sources
