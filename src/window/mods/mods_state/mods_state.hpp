// The mods page's state, `ModsPageState`, held by the window's `Launcher` as an entity
// of its own, and the pure rules read from it: which source a search asks
// (`effective_source`), what the start view is, what a reset clears, which results the
// page lists and whether each can be installed in the target (`install_check`), which
// one the detail pane shows, the words of counts and of the toolbar. Nothing here reads
// the disk or the network: searches, installs and removals are the page's jobs
// (`mods_jobs.hpp`), which answer with messages that land in this record.
// Thread rule: the UI thread owns the record; the rules are pure.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "port_pack/jar_records.hpp"
#include "content/mod_browser/github/native_records.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "ui/display_list.hpp"
#include "ui/handles.hpp"
#include "ui/virtual_list.hpp"
#include "window/kit/line_edit/line_edit.hpp"
#include "window/jobs/long_jobs/long_jobs.hpp"

namespace varneth::mods_state {

using InstalledEntry = mod_browser::Entry;
using mod_browser::sources::ProjectKind;
using mod_browser::sources::SearchQuery;
using mod_browser::sources::SourceNumber;
using mod_browser::sources::SourceProject;

// The picked filters of the filter panel.
struct ModsFilters {
    std::vector<std::string> categories;
    std::vector<std::string> tags;
    std::optional<std::string> loader;
    std::optional<std::string> game_version;
    mod_browser::sources::SearchSide side = mod_browser::sources::SearchSide::Any;
};

// Present while the selected instance is a Minecraft: Java Edition instance.
struct ModsTarget {
    std::string game_version;
    std::optional<std::string> loader;

    bool operator==(ModsTarget const&) const = default;
};

// A world of the target home that data packs can go into: its folder and its name.
struct TargetWorld {
    std::filesystem::path path;
    std::string name;
};

enum class Support : std::uint8_t { Works, Partly, Blocked };
struct InstallCheck {
    Support support = Support::Works;
    std::string text;
};

// The jar check of a Modrinth Java mod: pending, done with its verdict, or failed.
struct JarCheck {
    enum class State : std::uint8_t { Pending, Done, Failed };
    State state = State::Pending;
    InstallCheck verdict;
    std::string error;
    // What the carry-over ports of the mod and what it leaves out.
    std::vector<std::string> ports{};
    std::vector<std::string> skipped{};
    bool operator==(JarCheck const&) const = default;
};

// What the last layout measured for the sticky detail pane: the list's top within the
// scrolled content, its height and the pane's height.
struct PaneLayout {
    float list_top = 0;
    float list_height = 0;
    float pane_height = 0;
    bool measured = false;
};

// An open project page: the result it was opened for, its details and versions
// (absent while loading), the tab shown (0 description, 1 gallery, 2 versions) and
// the number of the load it waits for.
struct ProjectView {
    SourceProject project;
    std::uint64_t generation = 0;
    std::optional<Result<mod_browser::sources::ProjectPage>> details;
    std::optional<Result<std::vector<mod_browser::sources::SourceVersion>>> versions;
    // The versions' load was started, with the page or by its Versions tab.
    bool versions_asked = false;
    // A Modrinth resource pack's planned install without a Java Edition target: pending
    // (none), its verdict, or why it failed.
    std::optional<Result<InstallCheck>> pack_check;
    std::uint8_t tab = 0;
    // The gallery's shown picture; a value past the end shows the last.
    std::uint64_t gallery_index = 0;
    ui::ListState versions_list;
};
// The versions tab lists at most this many.
inline constexpr std::size_t k_listed_versions = 50;
inline constexpr std::uint8_t k_versions_tab = 2;

// "no sort asked"
inline constexpr std::uint8_t k_best_match = 255;
inline constexpr std::uint64_t k_page_size = 20;
// The lines of the running install that the page keeps.
inline constexpr std::size_t k_job_log_lines = 6;

// The queue the page's picture workers serve, made by the launcher on first use.
struct PictureQueue;

// One mod of a ported pack's coverage report, as the opened pack's list shows it.
struct PackModRow {
    std::string key;
    std::string name{};
    // 0 ported, 1 partial, 2 not yet, 3 not needed.
    std::uint8_t mod_class = 2;
    std::string tier{};
    std::string license{};
    std::string license_kind{};
    std::string reason{};
    // The plain-words sentence, English, and the mods it waits for.
    std::string plain{};
    std::uint64_t waiting = 0;
};

// The opened pack's class filter: 255 shows every class.
inline constexpr std::uint8_t k_all_classes = 255;

// A ported pack of the modpacks view, as the list worker read it from its folder.
struct PortedPack {
    // The port folder's name, the pack's key.
    std::string name;
    // The pack's name, or the folder's when it has none.
    std::string title{};
    // "Minecraft {version}  ·  {loader} {loader version}  ·  {count} files".
    std::string files_line{};
    std::filesystem::path folder{};
    // The mods a port can still fetch and carry over.
    std::uint64_t portable = 0;
    // The mods that play now (ported or partly), the resource packs already there and
    // those a port can still get, and the content (carried mods, new-world data packs)
    // that also makes the pack worth playing.
    std::uint64_t playable = 0;
    std::uint64_t resource_packs = 0;
    std::uint64_t packs_to_get = 0;
    std::uint64_t other_content = 0;
    // "Jars: …." when the last port fetched any.
    std::optional<std::string> jar_summary{};
    std::vector<PackModRow> rows{};
    // The loader's name as the pack gives it ("Fabric", "neoforge", ...).
    std::string loader{};
    // What the coverage report says in words, and the lines where the last port
    // stopped (none after a port that finished).
    std::vector<std::string> coverage_notes{};
    std::vector<std::string> left_off{};
};

// An instance of another launcher that the modpacks view offers to import.
struct FoundInstance {
    std::string name;
    // Its launcher, game version and loader, joined by "  ·  ".
    std::string details;
    // What an import reads: the instance folder (the parent of a Prism or MultiMC game
    // folder), else the game folder.
    std::filesystem::path import_path;
    // The port folder an import of it makes, to tell an imported one.
    std::string port_key;
};

// The lines of the pack jobs' log the page keeps; a longer log drops its oldest.
inline constexpr std::size_t k_pack_log_lines = 2000;

// How many pictures the page keeps at most, so a long browse doesn't hold every icon
// and shot it ever showed.
inline constexpr std::size_t k_picture_cap = 400;

// Pictures by (address, size class), the least recently used one dropped when a new
// one would pass the cap. A frame that draws a dropped picture again asks for it again.
class PictureMap {
public:
    using Key = std::pair<std::string, std::uint32_t>;
    using Picture = std::shared_ptr<ui::ImageData const>;

    explicit PictureMap(std::size_t cap = k_picture_cap) : cap_(cap < 1 ? 1 : cap) {}

    // The entry for `key`, now the most recently used; none when absent. A view that
    // draws the picture counts as a use, so the order of uses is the cache's own
    // bookkeeping, kept even through a const map.
    Picture const* find(Key const& key) const;
    // The entry for `key`, which must be present; doesn't count as a use.
    Picture const& at(Key const& key) const { return entries_.at(key).picture; }
    bool contains(Key const& key) const { return entries_.contains(key); }
    // Sets the entry for `key` (most recently used), dropping the least recently used
    // past the cap.
    void put(Key key, Picture picture);
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Picture picture;
        std::list<Key>::iterator use;
    };
    std::size_t cap_;
    // Most recent first.
    mutable std::list<Key> uses_;
    std::map<Key, Entry> entries_;
};

// What one instance holds that its sources have newer versions of, as the last check
// of it found: the home and target it was checked in, its installed list and the files
// gone from it, and (source, project) to the newer version's number. Kept by instance,
// so the Home page offers the selected instance's own updates whichever instance the
// page follows. `ask` numbers the check under way; `checked` is set once one answered.
struct KnownUpdates {
    std::filesystem::path home;
    std::optional<ModsTarget> target;
    std::vector<InstalledEntry> installed{};
    std::vector<std::string> missing_files{};
    std::map<std::pair<std::uint8_t, std::string>, std::string> findings{};
    std::uint64_t ask = 0;
    bool checked = false;
};

struct ModsPageState {
    ProjectKind kind = ProjectKind::Mod;
    SourceNumber source = SourceNumber::Varneth;
    std::optional<ModsTarget> target;
    bool show_everything = false;
    ModsFilters filters;
    std::uint8_t sort = k_best_match;
    bool filters_open = false;
    bool sort_open = false;
    // Where the press that last closed the sort menu landed, so the click it ends on
    // the Sort button doesn't open the menu again.
    std::optional<ui::Point> sort_closed_at;
    line_edit::LineEdit query{"", 100, 40};
    ui::FocusHandle query_focus = ui::FocusHandle::make();

    std::vector<SourceProject> results;
    // The icon addresses of the projects this window listed, by (source, id), so an
    // installed entry shows its project's icon.
    std::map<std::pair<std::uint8_t, std::string>, std::string> project_icons;
    // The pages of the current search answered so far.
    std::uint32_t pages = 0;
    std::optional<std::uint64_t> next_offset;
    std::optional<SearchQuery> last_query;
    bool requested = false;
    bool loading = false;
    bool searched = false;
    std::optional<std::string> error;
    bool error_details_open = false;

    // What the browser installed into the target home, and which home that is.
    std::vector<InstalledEntry> installed;
    // Files of installed entries that are gone from the target home.
    std::vector<std::string> missing_files;
    // The home's `mod-browser/chosen-versions.json`, read with the installed list.
    std::map<std::string, std::string> chosen_versions;
    // The updates known of each instance, by its id, and the number of the last check
    // asked; an answer of an older check than its instance's is dropped.
    std::map<std::string, KnownUpdates> known_updates;
    std::uint64_t known_update_asks = 0;
    std::optional<std::filesystem::path> target_home;
    // The target home's worlds, read with the installed list; the world data packs go
    // into, and whether the picker's list is open.
    std::vector<TargetWorld> worlds;
    std::optional<std::filesystem::path> world;
    bool world_picker_open = false;
    bool installed_loaded = false;
    // A read of the installed list is under way; a list marked unread (after a game, or
    // after updates at start) is read again once none is.
    bool installed_reading = false;
    // Numbers the reads: a list read before a later one started (before a switch the
    // index's withdrawals made) never lands over it.
    std::uint64_t installed_reads = 0;
    // The installed mods' switches by project, as last read or set: on or off. An entry
    // without one (another source's mod in a Varneth folder, any other kind) is absent.
    std::map<std::string, bool> switches;
    // The other files of the target home's mod folders, listed after the browser's own
    // entries, and the mods text they were read for: read again only when it changes.
    std::vector<mod_browser::github::ModFileEntry> native_records;
    std::optional<std::string> native_key;
    // Read with the installed list: a mod entry of the native folder lacks native code.
    bool package_without_native_code = false;
    // The selected instance the installed list was loaded for.
    std::optional<std::string> synced_instance;
    std::optional<std::string> installing_id;
    std::string status_text;
    // The last lines of the running install's progress.
    std::deque<std::string> job_log;
    std::optional<std::string> page_message;
    // The service's own words under a failure's `page_message`, with the sentence they
    // came with: the details line shows only while the message is still that sentence.
    struct MessageDetails {
        std::string sentence;
        std::string text;
    };
    std::optional<MessageDetails> page_message_details;
    // The modpacks view's import under way, and the lines of the current or last one.
    long_jobs::Ticket pack_job_running;
    std::deque<std::string> port_log;
    // The ported packs by title, the opened one, and the pack armed by a first Remove.
    std::vector<PortedPack> ports;
    std::optional<std::string> selected_port;
    std::optional<std::string> pack_pending_removal;
    // The folder of the pack a port works on, which Play refuses meanwhile; the opened
    // pack's class filter.
    std::optional<std::string> porting_pack;
    std::uint8_t pack_filter = k_all_classes;
    // The ports are listed on the next frame while this is false; an answer is taken
    // only while `ports_loading` and only for the latest request.
    bool ports_listed = false;
    bool ports_loading = false;
    std::uint64_t ports_refresh_request = 0;
    // Other launchers' instances, looked for once in the window's life.
    std::vector<FoundInstance> importable_instances;
    bool import_scan_started = false;
    bool import_scan_running = false;
    std::optional<std::string> armed_removal;
    // The removal job under way, by its key.
    std::optional<std::string> removing;
    // Held while `installing_id` or `removing` names a job under way.
    long_jobs::Ticket change_job;
    // The window's long-jobs registry (a handle sharing the launcher's), which the
    // page's jobs join.
    long_jobs::LongJobs jobs;
    std::optional<std::string> selected_id;
    std::optional<SourceProject> shown_result;
    std::map<std::pair<std::uint8_t, std::string>, JarCheck> jar_checks;
    std::map<std::string, std::vector<std::string>> registry_notes;
    // While open, the project page replaces the list.
    std::optional<ProjectView> project_view;
    std::uint64_t project_generation = 0;
    // The filter choices by (source, kind): fetched, asked for, or failed with a
    // sentence the panel shows until it is opened again.
    std::map<std::pair<std::uint8_t, std::uint8_t>, mod_browser::sources::FilterOptions> filter_options;
    std::set<std::pair<std::uint8_t, std::uint8_t>> filter_requested;
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::string> filter_errors;

    // Bumped at every search start and every reset; an answer carries the number of
    // its search and is dropped when it differs.
    std::uint64_t search_generation = 0;
    // How many mods of Varneth's own index were made for the earlier mod system and are
    // hidden from its lists, as its last first page said.
    std::uint64_t hidden_earlier = 0;
    // Bumped whenever `results` change, for the listed indices kept between frames.
    std::uint64_t results_version = 0;
    struct ListedCache {
        std::uint64_t results_version = 0;
        std::size_t jar_checks = 0;
        bool show_everything = false;
        bool valid = false;
        std::vector<std::size_t> listed;
    };
    ListedCache listed_cache;
    std::shared_ptr<PaneLayout> pane_layout = std::make_shared<PaneLayout>();
    ui::ListState results_list;
    ui::ListState installed_list;
    ui::ListState packs_list;
    // Pictures by (address, size class): a null picture while none is at hand (asked
    // for, or never asked because its address isn't allowed); an answer replaces its
    // entry.
    PictureMap pictures;
    std::shared_ptr<PictureQueue> picture_queue;
    // The game shader API answers' generation the page's checks were made under.
    std::uint64_t check_cache_generation = 0;
};

// How many pages a Modrinth list whose every row is filtered away fetches on its own.
inline constexpr std::uint32_t k_filtered_pages = 60;
// Whether the answer just taken should be followed by the next page without a press:
// a Modrinth browse (no Java target, no search text, not showing everything) that has
// more, none of whose rows is listed, below `k_filtered_pages` pages.
bool wants_next_page(ModsPageState const& state);

// Appends a pack job's line; past `k_pack_log_lines` the oldest goes.
void add_pack_log_line(ModsPageState& state, std::string line);
// A finished import: the pack replaces a listed one of its name, the list stays by
// title (ASCII lower case, equal ones in their order), it becomes the opened pack, and
// a list request still out is abandoned (its answer would lack the pack).
void take_finished_port(ModsPageState& state, PortedPack pack);
// A listed answer: taken only for the latest request still out; the first pack opens
// when none is. True when taken.
bool take_listed_ports(ModsPageState& state, std::vector<PortedPack> ports, std::uint64_t request);
// A removed port leaves the list; the first remaining one opens (none when none is
// left), and the lists are read again on the next frame.
void drop_removed_port(ModsPageState& state, std::string const& name);
// The ported pack named `name`, if listed.
PortedPack const* listed_port(ModsPageState const& state, std::string_view name);
// Whether the page works on a ported pack: its modpacks view, with a pack opened. While
// the page shows, the side lists mark that pack's row instead of the selected instance.
bool pack_opened(ModsPageState const& state);

// The class filter's entries in their order: (255 "All"), (0 "Ported"), (1 "Partial"),
// (2 "Not yet"), (3 "Not needed"); English.
std::span<std::pair<std::uint8_t, std::string_view> const> pack_classes();
std::string_view pack_class_label(std::uint8_t mod_class);
std::uint64_t pack_class_count(PortedPack const& pack, std::uint8_t mod_class);
// The rows the filter passes, by class, then by name's bytes (a prefix first).
std::vector<PackModRow const*> pack_rows_shown(PortedPack const& pack, std::uint8_t filter);
// "{name}  ({key})", or the key alone when the name is empty or is the key.
std::string pack_mod_title(PackModRow const& row);
// "{tier} · {license} · {license kind}: {reason}".
std::string pack_mod_detail(PackModRow const& row);
// The translated sentence of the row's plain words and, when it waits on mods, how many;
// empty for a row without one.
std::string pack_mod_explanation(PackModRow const& row);
// "Port {count} mods", or the forms with resource packs to get; untranslated for those.
std::string pack_port_label(PortedPack const& pack);
// "Left off: {line}." for a line where the last port stopped; the line's own closing
// full stop is dropped (an ellipsis stays).
std::string left_off_note(std::string_view line);
// Whether a port or a start holds the pack at `path` (the same path when its text is the
// same or its components are): "This pack is starting. Port it once the game has
// started." for the starting pack, "This pack is being ported. Play it once the port
// ends." for the one being ported; English.
std::optional<std::string_view> port_state_notice(std::string_view path, std::optional<std::string> const& starting,
                                                  std::optional<std::string> const& porting);

// 0 Modrinth, 2 the own registry, as the search asks.
SourceNumber effective_source(ProjectKind kind, SourceNumber source, bool has_target);
SourceNumber effective_source(ModsPageState const& state);

// The start view `VARNETH_LAUNCHER_PAGE` asks for (none when unset or not UTF-8):
// "shaders", "modpacks" on the own registry, "datapacks", "resourcepacks" on
// Modrinth, anything else mods on the own registry.
std::pair<ProjectKind, SourceNumber> start_view_of(std::optional<std::string> const& value);
ModsPageState mods_start_view(std::optional<std::string> const& page_variable);

// The source a kind tab switches to: the own registry for modpacks, mods and shader
// packs, Modrinth for resource packs and data packs.
SourceNumber source_for_kind(ProjectKind kind);

// Clears the search, the filters and sort, the selection and the project view, and
// bumps the search number; the next frame searches again.
void reset_mods_page(ModsPageState& state);

// The query of a new search from the state: text, filters, sort, kind, offset 0 and 20
// a page; "Show everything" only for a Modrinth search that is not of modpacks; a
// target's game version and loader narrow mods and resource packs.
SearchQuery mods_query_from_state(ModsPageState const& state);

// The picked filters: categories, tags, a loader, a game version and a side.
std::size_t filter_count(ModsFilters const& filters);

// Which source the filter panel asks and which of its sections it shows.
struct FilterSections {
    SourceNumber source = SourceNumber::Varneth;
    bool loader = false;
    bool game_version = false;
    bool environment = false;
    bool group_by_header = false;
    bool tags = false;
    bool hide_modded = false;
};
FilterSections filter_sections(ModsPageState const& state);
// The (source, kind) pair whose options the panel shows.
std::pair<std::uint8_t, std::uint8_t> filter_key(ModsPageState const& state);
// The text of a category: "16x-" as it is, a translation capitalised, else the
// fallback ("gui" "GUI", "worldgen" "World generation", dashes as spaces, capitalised).
std::string category_label(std::string_view name);
// The title of a category group by its header ("Style" for shader packs' categories).
std::string_view category_group_title(std::string_view header, ProjectKind kind, bool grouped);

// ---- Install check ------------------------------------------------------------------------

InstallCheck install_check(ModsPageState const& state, SourceProject const& result);
// A finished jar check's answer: works is `Works`, partly is `Partly` and no is
// `Blocked`, each but the first with the check's summary.
InstallCheck check_to_install_check(port_pack::Check const& check);
// Whether the project page plans the project's install for its verdict: a Modrinth
// resource pack, with no Java Edition target.
bool plans_pack_check(ModsPageState const& state, SourceProject const& project);
// The project page's verdict: `install_check`, or for a planned pack its plan's, "Could
// not check this version's dependencies: {error}" (doesn't run) when that failed.
InstallCheck project_page_check(ModsPageState const& state, ProjectView const& view);
// Whether the project page still checks the project: its planned install pending, or
// its jar.
bool project_page_checking(ModsPageState const& state, ProjectView const& view);
// Whether a Modrinth Java mod still waits for its jar check.
bool needs_jar_check(ModsPageState const& state, SourceProject const& result);
// Indices into `results` to list, in order.
std::vector<std::size_t> installable_result_indices(ModsPageState const& state, bool show_everything);
// `installable_result_indices` with `show_everything`, kept until the results, the jar
// checks or the switch change, so a frame costs nothing per result.
std::vector<std::size_t> const& listed_results(ModsPageState& state);
// The result the detail pane shows; remembered in `shown_result`.
std::optional<SourceProject> selected_result(ModsPageState& state);
// The same with the listed indices already computed for this frame.
std::optional<SourceProject> selected_result(ModsPageState& state, std::vector<std::size_t> const& listed);
// What a view lists and shows, read without changing the record: the kept listing when
// it is current (the page's update before the frame keeps it so), else made afresh;
// the detail pane's result as `selected_result` found it before the frame.
std::vector<std::size_t> listed_in_view(ModsPageState const& state);
std::optional<SourceProject> shown_in_view(ModsPageState const& state, std::vector<std::size_t> const& listed);
// The installed entry of a result (same source and project), if any.
InstalledEntry const* installed_entry_of(ModsPageState const& state, SourceProject const& result);
// The key two-step removal arms and removes by.
std::string removal_key(InstalledEntry const& entry);

// The updates known of `instance` when they were checked in `home` for `target`; none
// before a check of that instance was asked, or when it was asked for another home or
// game (the editor moved its folder or changed its game).
KnownUpdates const* known_updates_of(ModsPageState const& state, std::string const& instance,
                                     std::filesystem::path const& home, std::optional<ModsTarget> const& target);
// Those of the instance the page follows.
KnownUpdates const* followed_updates(ModsPageState const& state);
// The installed content may have changed outside the page's jobs (a game ran, a file
// was put in by hand, updates landed): the page reads its list again once shown, and
// every instance's updates are checked again when next asked for.
void mark_installed_unread(ModsPageState& state);

// The entries "Update all" updates: every kind with an available update, and with no
// target only those whose file is still there; consecutive entries of one project once.
// The page's own are of its installed list; the Home page's of an instance's known ones.
std::vector<InstalledEntry> updatable_items(ModsPageState const& state);
std::vector<InstalledEntry> updatable_items(KnownUpdates const& known);
// Whether the installed section shows the native build panel: mods of a Varneth home,
// with a file of the native folder in the current format among its records, or a
// package there that has no native code yet.
bool installed_build_panel_shows(ModsPageState const& state);
// The installed entries of the page's kind, in list order.
std::vector<InstalledEntry> kind_entries(ModsPageState const& state);

// The chosen world when it is still one of the target's worlds (paths compared
// component by component), else none: a world deleted since isn't offered.
TargetWorld const* chosen_world(ModsPageState const& state);
// Lands a fresh list of the target's worlds: the chosen world stays when it is still
// listed, else the first world is chosen, or none.
void land_worlds(ModsPageState& state, std::vector<TargetWorld> worlds);

// "Works", "Partly", "Doesn't run" (English; callers translate).
std::string_view support_word(Support support);
// What a version of a project says of running in Varneth, for its row on the project
// page: from its game versions and loaders as a listed result is judged, and
// `Blocked` when the version must not be installed. None with a Java target, whose
// versions Varneth's rules don't judge.
std::optional<Support> version_support(ModsPageState const& state, ProjectKind kind,
                                       mod_browser::sources::SourceVersion const& version);

// The versions the versions tab lists: the first `k_listed_versions`.
std::size_t listed_version_count(std::vector<mod_browser::sources::SourceVersion> const& versions);
// The caption of a project page: downloads, followers (not for the own registry),
// "updated {date}" from a time of ten characters or more, the licence, the source.
std::string project_caption(ProjectView const& view);

// The pane's top margin beside the list so that it follows the page as it scrolls,
// never above the list's top or past its end; `scroll_offset_y` is the scroll area's
// offset (negative once scrolled down). 0 before a measurement.
float sticky_pane_top(PaneLayout const& layout, float scroll_offset_y);

// ---- Words --------------------------------------------------------------------------------

// 999, 1.0k, 12.3k, 1.5M.
std::string short_count(std::uint64_t count);
// The source a project is shown as coming from: "Modrinth" (0), "CurseForge" (1), and
// "Varneth" (2) only for a project the loaded mod index lists as Varneth's own; none for
// any other project of the index, which its author made, not Varneth.
std::optional<std::string_view> source_display_name(mod_browser::sources::SourceNumber source, std::string_view id);
// 1234567 as "1,234,567".
std::string group_digits(std::uint64_t count);
// How many of five stars an average fills: rounded, halves away from zero, 0 to 5.
int filled_stars(float average);

struct SortOption {
    std::uint8_t code = k_best_match;
    std::string_view label;
};
// The sort options offered for the effective source; the own registry has fewer.
std::vector<SortOption> sort_options(SourceNumber effective);
// The English label shown for the current sort.
std::string_view sort_label(ModsPageState const& state);

// The search field's placeholder (translated); `glass` for the glass look's count.
std::string search_placeholder(ModsPageState const& state, bool glass);
// The message of an empty list (translated); `target_label` names a Java target.
std::string empty_list_message(ModsPageState const& state);
// The blocks look's message of an empty list (translated): the first that applies of
// its own order, which names no query and tells a Java target's empty registry kinds
// from its Modrinth ones.
std::string blocks_empty_list_message(ModsPageState const& state);
// A checksum "SHA-1:{hex}" as "SHA-1 " + its first 12 digits + "…" + its last 8; a
// short digest whole; a text without an algorithm as it is.
std::string checksum_display(std::string_view checksum);
// "Minecraft {version}", with " with {loader}" for mods.
std::string target_label(ModsTarget const& target, ProjectKind kind);
// The query text without white space at both ends.
std::string trimmed_query(ModsPageState const& state);

// Appends one progress line, keeping the last `k_job_log_lines`; a line equal to the
// last is not repeated.
void push_job_line(ModsPageState& state, std::string line);

// One report of a running install as the page shows it: "{current} of {count}: {line}"
// for the file at `index` (from 0) of `count`, and the fraction of the whole install.
struct InstallStep {
    std::string line;
    float fraction = 0;
};
InstallStep install_step(std::string const& label, float fraction, std::size_t index, std::size_t count);

}  // namespace varneth::mods_state
