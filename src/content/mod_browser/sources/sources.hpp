// The mod browser's content sources behind one interface, `ContentSource`, and their
// records: searching, a project by id or slug, its versions (newest first, the ones
// that may not be installed marked), and downloading one of their files. Modrinth is
// source 0 (`ModrinthSource`, the API version 2 of the endpoint table); CurseForge,
// source 1, has none; Varneth's own index is source 2.
// Also the rules that say from a version's game versions and loaders whether it fits
// Varneth (`version_fit`) and which version of a project the browser installs
// (`pick_version`).
// Thread rule: sources hold no state; every call blocks its worker thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "content/mod_browser/downloads/downloads.hpp"
#include "content/mod_browser/project_details.hpp"
#include "mod_package/index/index.hpp"

namespace varneth::mod_browser::sources {

using downloads::SourceFile;

// The game version Varneth plays.
inline constexpr std::string_view k_played_version = "26.3";

// The numbering of sources everywhere: 0 Modrinth, 1 CurseForge, 2 Varneth's index.
enum class SourceNumber : std::uint8_t { Modrinth = 0, CurseForge = 1, Varneth = 2 };
// "Modrinth", "CurseForge", "Varneth".
std::string_view source_name(SourceNumber source);

// Codes equal to the installed entries' kinds.
enum class ProjectKind : std::uint8_t { ResourcePack = 0, Modpack = 1, Mod = 2, Shader = 3, DataPack = 4 };
// "resourcepack", "modpack", "mod", "shader", "datapack": Modrinth's words.
std::string_view project_kind_word(ProjectKind kind);
std::optional<ProjectKind> project_kind_from_word(std::string_view word);

enum class SortOrder { Relevance, Downloads, Follows, Newest, Updated };
enum class SearchSide { Client, Server, Any };

struct SearchQuery {
    std::string text{};
    std::vector<std::string> categories{};
    std::vector<std::string> tags{};
    std::optional<std::string> loader{};
    std::optional<std::string> game_version{};
    SearchSide side = SearchSide::Client;
    std::optional<SortOrder> sort{};
    std::uint64_t offset = 0;
    std::uint64_t limit = 20;
    bool show_everything = false;
    ProjectKind kind = ProjectKind::ResourcePack;
};

struct SourceProject {
    std::string id;
    std::string slug{};
    std::string title{};
    std::string description{};
    std::string author{};
    std::string page_url{};
    std::string license{};
    std::vector<std::string> game_versions{};
    // Modrinth mixes loaders into these.
    std::vector<std::string> tags{};
    std::optional<std::string> icon_url{};
    // A reason not to run that only the own index gives.
    std::optional<std::string> note{};
    std::uint64_t downloads = 0;
    // The own registry's count of its code-host repository's stars; 0 for none.
    std::uint64_t stars = 0;
    SourceNumber source = SourceNumber::Modrinth;
    ProjectKind kind = ProjectKind::ResourcePack;
};

struct OptionalDependency {
    std::optional<std::string> project_id;
    std::optional<std::string> version_id;
    std::optional<std::string> file_name;
};

struct SourceVersion {
    std::string id;
    std::string version_number{};
    std::string date_published{};
    std::vector<std::string> game_versions;
    std::vector<std::string> loaders;
    std::vector<SourceFile> files{};
    // Required projects that name no version.
    std::vector<std::string> required{};
    std::vector<OptionalDependency> optional{};
    // Why this version must not be installed (translated).
    std::optional<std::string> blocked{};
    // The project it belongs to, as Modrinth names it; empty where a source doesn't.
    std::string project_id{};
};

struct SearchPage {
    bool has_more = false;
    std::uint64_t next_offset = 0;
    std::vector<SourceProject> projects;
    // Varneth's own index only: how many of its mods were made for the earlier mod
    // system and are left out of every list (`hidden_earlier_count`).
    std::uint64_t hidden_earlier = 0;
};

class ContentSource {
public:
    virtual ~ContentSource() = default;
    virtual SourceNumber kind() const = 0;
    Result<std::vector<SourceProject>> search(SearchQuery const& query) const;
    virtual Result<SearchPage> search_page(SearchQuery const& query) const = 0;
    virtual Result<SourceProject> project(std::string const& id_or_slug) const = 0;
    virtual Result<std::vector<SourceVersion>> versions(SourceProject const& project) const = 0;
    // Fetches one file of a version into the folder, its digest checked.
    virtual Result<std::filesystem::path> download(SourceFile const& file, std::filesystem::path const& folder,
                                                   downloads::Progress const& progress) const = 0;
};

class ModrinthSource final : public ContentSource {
public:
    SourceNumber kind() const override { return SourceNumber::Modrinth; }
    Result<SearchPage> search_page(SearchQuery const& query) const override;
    Result<SourceProject> project(std::string const& id_or_slug) const override;
    Result<std::vector<SourceVersion>> versions(SourceProject const& project) const override;
    Result<std::filesystem::path> download(SourceFile const& file, std::filesystem::path const& folder,
                                           downloads::Progress const& progress) const override;
};

// Varneth's own index (`load_mod_index`) as a source: its projects as the browser
// shows them, their versions for the played game, a `file://` file copied only when the
// index itself is read from this computer.
class OwnIndexSource final : public ContentSource {
public:
    SourceNumber kind() const override { return SourceNumber::Varneth; }
    Result<SearchPage> search_page(SearchQuery const& query) const override;
    Result<SourceProject> project(std::string const& id_or_slug) const override;
    Result<std::vector<SourceVersion>> versions(SourceProject const& project) const override;
    Result<std::filesystem::path> download(SourceFile const& file, std::filesystem::path const& folder,
                                           downloads::Progress const& progress) const override;
};

// Whether the index address is read from this computer rather than over https.
bool index_is_local();

// "{id} isn't in Varneth's registry.", and when loading the index left out entries of
// that id, why: the one who publishes the project learns what to mend.
std::string not_in_registry_text(mod_package::index::Index const& index, std::string_view id, std::string_view name);
// The distinct ids of the index's projects made for the earlier mod system, and of the
// projects its reader set aside whole (no version named) that it doesn't list.
std::uint64_t hidden_earlier_count(mod_package::index::Index const& index);

// The version of an index project to offer: the first for the played game that asks
// for nothing this build doesn't know, for a shader is made for the shader API this
// Varneth serves, and whose file is not taken down.
mod_package::index::Version const* installable_version(mod_package::index::Index const& index,
                                                       mod_package::index::Project const& project);

// The browser's view of an index project (nothing for a kind it doesn't show) and of
// one of its versions.
std::optional<SourceProject> source_project_of(mod_package::index::Index const& index,
                                               mod_package::index::Project const& project);
SourceVersion source_version_of(mod_package::index::Index const& index, mod_package::index::Project const& project,
                                mod_package::index::Version const& version);

// The code-host repository an address names, as "{host}/{owner}/{name}" (a final ".git",
// a deeper path, a query or a fragment dropped), or none when the address names no
// repository the code host could hold.
std::optional<std::string> canonical_repo_url(std::string_view address);
// Whether the project is one of the Varneth project's own: by "Varneth" alone, with its
// source under the project's code-host organisation.
bool made_by_varneth(mod_package::index::Project const& project);
// The star count of the project's code-host repository: none when it has none, or when
// its source names no repository the code host could hold.
std::optional<std::uint64_t> repo_stars(mod_package::index::Project const& project);

// What the search shows under a registry project: who made it, whether its author signs
// it, native code and the builds it was made for, what a mod may do. None for a project
// the index doesn't list, or when no index loads.
std::vector<std::string> project_labels(std::string const& project_id);

// The source of that number, or nothing (CurseForge). A new one each call: sources
// keep nothing between jobs.
std::unique_ptr<ContentSource> pick_kind_handler(SourceNumber source);

// ---- Ratings -------------------------------------------------------------------------------

struct Rating {
    std::uint64_t count = 0;
    float average = 0;
    bool operator==(Rating const&) const = default;
};
// Unknown while no ratings table is loaded (never, or the last load failed); None when
// the table has no entry for the project.
struct RatingLookup {
    enum class State : std::uint8_t { Unknown, None, Rated };
    State state = State::Unknown;
    Rating rating;
};

// The `projects` member of the ratings service's answer: entries keyed by a valid mod
// id, with an `average` from 1 to 5 and a `count` of at least 1; others are skipped.
std::map<std::string, Rating> read_rating_entries(std::string_view text);
// Loads the ratings table when the last load (or failure) is ten minutes old or more:
// from VARNETH_MOD_RATINGS (an https address or a local file), else from the ratings
// service when the index itself comes over https; with a local index nothing is asked.
// Blocks; never fails visibly.
void refresh_ratings();
// What the loaded table says of a project. No I/O: the window's thread may call it.
RatingLookup rating_of(std::string_view id);
// Where a player signs in before rating the project.
std::string rating_sign_in_url(std::string_view id);
// The maker's page of the rules mods of Varneth's own registry follow: "/mods/policy".
std::string mod_policy_url();
// Drops the table and its time, for tests.
void forget_ratings();

// ---- Filter choices ------------------------------------------------------------------------

// What a source offers to narrow a search of one kind: categories with their group
// headers, tags (the own index only), loaders and release game versions.
struct FilterOptions {
    std::vector<CategoryTag> categories;
    std::vector<std::string> tags;
    std::vector<std::string> loaders;
    std::vector<std::string> game_versions;
};

// From Modrinth's three tag lists: the kind's loaders, its categories (loaders left
// out) grouped by header, and the release game versions in answer order.
FilterOptions build_filter_options(ProjectKind kind, nlohmann::json const& categories, nlohmann::json const& loaders,
                                   nlohmann::json const& game_versions);

// Fetches the choices (network, or the index); "CurseForge isn't set up." for CurseForge.
Result<FilterOptions> filter_options(SourceNumber source, ProjectKind kind);

// ---- Project pages -----------------------------------------------------------------------

struct ProjectPage {
    // Markdown.
    std::string body;
    // (label, https address) pairs: "Source", "Issues", "Wiki", "Discord", "Donate (...)";
    // for a registry project "Source", "Page", "Report".
    std::vector<std::pair<std::string, std::string>> links;
    // Owners first.
    std::vector<std::string> members;
    std::uint64_t followers = 0;
    // As the source writes it, the date in its first ten characters.
    std::string updated;
    std::vector<std::string> categories;
    std::vector<GalleryImage> gallery;
    // A code-host repository to star, when the source names one.
    std::optional<std::string> repository;
};

// A registry project's page text: its description, then what its first version may do
// ("## What it may do") and, for a pack, the mods installed with it ("## Its mods"),
// each requirement the index resolves to a listed version.
std::string own_index_page_body(mod_package::index::Index const& index, mod_package::index::Project const& project);

// Modrinth's project answer and its members answer (anything else: none).
ProjectPage read_project_page(nlohmann::json const& project, nlohmann::json const& members);
// The page of a project, from its source (network, or the index).
Result<ProjectPage> project_page(SourceProject const& project);

// ---- Modrinth's requests and readers ----------------------------------------------------

// Every byte but ASCII letters, digits and - . _ ~ as "%XX".
std::string percent_encode_unreserved(std::string_view text);

// A request's failure told by its kind as well as its sentence: a caller that stops
// asking once the computer is offline asks the kind, never the words.
struct SourceFailure {
    enum class Kind : std::uint8_t {
        // No answer at all: the computer is offline, or the host can't be reached.
        NoConnection,
        Other,
    };
    Kind kind = Kind::Other;
    std::string text;
};

// A GET of the API base joined with `path`: the parsed answer, or "No connection to
// Modrinth: {error}" (`NoConnection`), "Modrinth asks to slow down: try again in a
// minute." (429), "Modrinth answered {status}." or "Modrinth's answer wasn't readable:
// {error}". With `wanted` (what the path asks for, "project sodium"), a 404 is
// "Modrinth has no {wanted}.".
Result<nlohmann::json, SourceFailure> modrinth_request(std::string const& path, std::string_view wanted = {});
// `modrinth_request` for a caller that needs only the sentence.
Result<nlohmann::json> modrinth_get(std::string const& path, std::string_view wanted = {});

// The search path: facets, index, offset, limit and the query.
std::string search_path(SearchQuery const& query);

std::optional<SourceFile> read_modrinth_file(nlohmann::json const& file);
std::optional<SourceProject> read_search_hit(nlohmann::json const& hit);
std::optional<SourceVersion> read_modrinth_version(nlohmann::json const& version);
// The project and the version a download of Modrinth's file server names: its address
// is the server's, ending in "{project}/versions/{version}/{file name}". Nothing for any
// other address. Only a hint of where a file came from: its digest says whether it is
// that version's.
struct ModrinthFileIds {
    std::string project;
    std::string version;
};
std::optional<ModrinthFileIds> modrinth_file_ids(std::string_view address);
// A project record as `/project/{id}` answers it; nothing without an id or a kind the
// browser knows.
std::optional<SourceProject> read_modrinth_project(nlohmann::json const& project);
// One version by its id (encoded into the path): `modrinth_request`'s failures, or
// "Modrinth: no version {id}." when the answer holds no version.
Result<SourceVersion, SourceFailure> modrinth_version(std::string const& version_id);
// The versions and the projects of these ids that Modrinth knows, asked a hundred ids
// at a time (`/versions?ids=` and `/projects?ids=`), so a pack of many files costs a
// few requests, not two a file; an id it doesn't know is left out of the answer.
// `modrinth_get`'s failures.
Result<std::vector<SourceVersion>> modrinth_versions(std::vector<std::string> const& ids);
Result<std::vector<SourceProject>> modrinth_projects(std::vector<std::string> const& ids);

// ---- Fit and choice ---------------------------------------------------------------------

enum class Fit { Fits, Note, Refused };
struct VersionFit {
    Fit fit = Fit::Fits;
    std::string text;
};

// Whether content of that kind, made for those game versions and loaders, runs here.
VersionFit version_fit(ProjectKind kind, std::vector<std::string> const& game_versions,
                       std::vector<std::string> const& loaders);

// The newest release version (numbers and dots only) of the list.
std::optional<std::string> newest_release_version(std::vector<std::string> const& versions);

// A release of 1.21 or later, or one whose first number is 26 or more.
bool is_portable_java_version(std::string_view version);

// The version to install, in list order; never a blocked one or one without files.
// `wide` also takes what was made for other game versions.
std::optional<SourceVersion> pick_version(ProjectKind kind, std::vector<SourceVersion> const& versions, bool wide);

// The data-pack sentence of what Varneth reads of a data pack (translated).
std::string_view datapack_support_text();

}  // namespace varneth::mod_browser::sources
