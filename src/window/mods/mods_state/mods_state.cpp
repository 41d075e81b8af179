/*
 * Holds the rules of the mods page as plain functions over ModsPageState: which source and query a
 * view uses, which results may be installed, what stays listed and selected, and the sentences and
 * numbers shown. Nothing here starts a job or waits for one; answers that arrive are folded into
 * the state, and callers read the verdicts, lists and labels back out. Most verdicts pass through
 * install_check, which joins a result's own fit with the jar checks kept in the state, and the
 * listing, selection and next-page rules build on it. Counters in the state, such as
 * results_version and search_generation, tell old data from current data, so they have to move
 * whenever the data does.
 */
#include "window/mods/mods_state/mods_state.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "base/text.hpp"
#include "base/unicode.hpp"
#include "content/mod_browser/installs/installs.hpp"
#include "content/mod_index/mod_index.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::mods_state {

namespace {

using mod_browser::sources::Fit;

// The result's own verdict: its note, else whether its versions and loaders fit.
InstallCheck own_verdict(SourceProject const& result) {
    // A note on the result blocks it outright and its text becomes the reason, so the versions and
    // loaders are not even looked at.
    if (result.note) return {Support::Blocked, *result.note};
    auto fit = mod_browser::sources::version_fit(result.kind, result.game_versions, result.tags);
    switch (fit.fit) {
        case Fit::Fits: return {};
        case Fit::Note: return {Support::Partly, fit.text};
        case Fit::Refused: return {Support::Blocked, fit.text};
    }
    return {};
}

// Jar checks are stored under source and id together, because two sources may use the same id.
// Both install_check and needs_jar_check look them up by this key, so it must match the one used
// when a check is stored.
std::pair<std::uint8_t, std::string> check_key(SourceProject const& result) {
    return {static_cast<std::uint8_t>(result.source), result.id};
}

bool is_pack_kind(ProjectKind kind) { return kind == ProjectKind::ResourcePack || kind == ProjectKind::DataPack; }

}  // namespace

// A hit also moves the key to the front of uses_, so reading a picture protects it from eviction
// in put. splice relinks the list node without copying it, which keeps the iterator stored in the
// entry valid. The pointer returned is into the map and must not be kept across a put, which may
// evict or overwrite that picture.
PictureMap::Picture const* PictureMap::find(Key const& key) const {
    auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    uses_.splice(uses_.begin(), uses_, found->second.use);
    return &found->second.picture;
}

// True when the page may fetch another page of results by itself: the last search had no text,
// more pages exist, the limit of k_filtered_pages is not reached, and nothing loaded so far can be
// installed. Without it a filtered pack list could look empty although a later page holds fitting
// packs.
bool wants_next_page(ModsPageState const& state) {
    if (!state.next_offset || state.pages >= k_filtered_pages || state.target) return false;
    // Shader packs, modpacks and mods are never fetched on unasked.
    if (state.kind == ProjectKind::Modpack || state.kind == ProjectKind::Shader || state.kind == ProjectKind::Mod ||
        effective_source(state) != SourceNumber::Modrinth) {
        return false;
    }
    // The query that was sent decides, not the text in the box, so typing without searching
    // doesn't change the answer.
    if (!state.last_query || !state.last_query->text.empty() || state.show_everything) return false;
    return installable_result_indices(state, false).empty();
}

// The log keeps its newest k_pack_log_lines lines; the oldest go first.
void add_pack_log_line(ModsPageState& state, std::string line) {
    state.port_log.push_back(std::move(line));
    while (state.port_log.size() > k_pack_log_lines) state.port_log.pop_front();
}

// Puts a pack that was just ported into the list and selects it. A pack of the same name is
// replaced, so porting again gives no second row.
void take_finished_port(ModsPageState& state, PortedPack pack) {
    // The name is copied here because pack is moved into the list further down.
    state.selected_port = pack.name;
    std::erase_if(state.ports, [&](PortedPack const& listed) { return listed.name == pack.name; });
    // The list is shown by title, the name standing in for a pack without one; the list
    // read from disk comes in its own order, so the whole list is sorted, equal titles
    // keeping their places and the new pack after them.
    auto key = [](PortedPack const& listed) {
        return base::unicode::lower(listed.title.empty() ? listed.name : listed.title, base::unicode::LowerRules::Root);
    };
    state.ports.push_back(std::move(pack));
    std::stable_sort(state.ports.begin(), state.ports.end(),
                     [&](PortedPack const& a, PortedPack const& b) { return key(a) < key(b); });
    ui::reset_list(state.packs_list);
    // The list read while it ran lacks it: that answer is dropped, and the next frame
    // lists the ports again.
    state.ports_loading = false;
    state.ports_listed = false;
}

// Takes a listing only if one is awaited and it answers the latest request; otherwise it returns
// false and changes nothing. This is how take_finished_port and drop_removed_port discard a
// listing that was read before their change: they clear ports_loading.
bool take_listed_ports(ModsPageState& state, std::vector<PortedPack> ports, std::uint64_t request) {
    if (!state.ports_loading || request != state.ports_refresh_request) return false;
    state.ports_loading = false;
    state.ports = std::move(ports);
    ui::reset_list(state.packs_list);
    // An existing selection is kept even when the new list lacks it; only a page without one gets
    // the first pack.
    if (!state.selected_port && !state.ports.empty()) state.selected_port = state.ports.front().name;
    return true;
}

// Removes the pack and selects the first one left, or none when the list is now empty. The
// selection moves whichever pack was selected before.
void drop_removed_port(ModsPageState& state, std::string const& name) {
    std::erase_if(state.ports, [&](PortedPack const& listed) { return listed.name == name; });
    state.selected_port.reset();
    if (!state.ports.empty()) state.selected_port = state.ports.front().name;
    ui::reset_list(state.packs_list);
    // A listing still under way may have read the folder before it was deleted, so its answer is
    // refused, and ports_listed is cleared so that the ports are listed anew.
    state.ports_loading = false;
    state.ports_listed = false;
}

// The selection outlives a change of kind, so the kind has to be checked as well.
bool pack_opened(ModsPageState const& state) {
    return state.kind == ProjectKind::Modpack && state.selected_port.has_value();
}

// The pointer is into state.ports and holds only until that list changes. It is null when no pack
// has the name, for instance when the selection is no longer listed.
PortedPack const* listed_port(ModsPageState const& state, std::string_view name) {
    auto found = std::find_if(state.ports.begin(), state.ports.end(), [&](PortedPack const& listed) { return listed.name == name; });
    return found == state.ports.end() ? nullptr : &*found;
}

namespace {

// The order here is the order pack_classes hands out, with the entry for all classes first. Labels
// are translation keys, not translated text.
constexpr std::pair<std::uint8_t, std::string_view> k_pack_classes[] = {
    {k_all_classes, i18n::tr_key("All")}, {0, i18n::tr_key("Ported")}, {1, i18n::tr_key("Partial")},
    {2, i18n::tr_key("Not yet")}, {3, i18n::tr_key("Not needed")}};

// Equal text, else equal components, so a doubled separator names the same pack.
bool same_pack_path(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // The comparison is of text alone and never touches the disk. Splitting into components makes
    // "packs//a" equal "packs/a", while "packs/./a" or a trailing separator still counts as a
    // different path.
    auto left = std::filesystem::path(a);
    auto right = std::filesystem::path(b);
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](auto const& x, auto const& y) { return x.native() == y.native(); });
}

}  // namespace

std::span<std::pair<std::uint8_t, std::string_view> const> pack_classes() { return k_pack_classes; }

// A class number outside the table reads as "Not yet".
std::string_view pack_class_label(std::uint8_t mod_class) {
    for (auto const& [value, label] : k_pack_classes) {
        if (value == mod_class) return label;
    }
    return i18n::tr_key("Not yet");
}

// Counts the rows with exactly this class. Unlike pack_rows_shown it gives k_all_classes no
// special meaning, so the total has to come from the number of rows.
std::uint64_t pack_class_count(PortedPack const& pack, std::uint8_t mod_class) {
    return static_cast<std::uint64_t>(
        std::ranges::count_if(pack.rows, [&](PackModRow const& row) { return row.mod_class == mod_class; }));
}

// Returns pointers into pack.rows, so the pack must outlive the list and keep its rows unchanged.
std::vector<PackModRow const*> pack_rows_shown(PortedPack const& pack, std::uint8_t filter) {
    std::vector<PackModRow const*> shown;
    for (auto const& row : pack.rows) {
        if (filter == k_all_classes || row.mod_class == filter) shown.push_back(&row);
    }
    // std::string compares bytes as char, which is signed here: compare them unsigned.
    std::ranges::stable_sort(shown, [](PackModRow const* a, PackModRow const* b) {
        // Class comes first, then the name by bytes, which puts capitals before small letters:
        // "Zoom" stands before "apple". Rows equal in both keep the order they have in the pack.
        if (a->mod_class != b->mod_class) return a->mod_class < b->mod_class;
        return std::ranges::lexicographical_compare(a->name, b->name, [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    });
    return shown;
}

// The key is repeated in brackets only when it adds something; a row without a name, or with a
// name equal to its key, shows the key alone.
std::string pack_mod_title(PackModRow const& row) {
    if (row.name.empty() || row.name == row.key) return row.key;
    return fmt::format("{}  ({})", row.name, row.key);
}

std::string pack_mod_detail(PackModRow const& row) {
    return fmt::format("{} · {} · {}: {}", row.tier, row.license, row.license_kind, row.reason);
}

std::string pack_mod_explanation(PackModRow const& row) {
    // Without a plain sentence there is nothing to add to, so the count of waiting mods is left
    // out too.
    if (row.plain.empty()) return {};
    auto text = std::string(i18n::tr(row.plain));
    // One and many are separate sentences, because each is translated as a whole.
    if (row.waiting == 1) {
        text += " " + std::string(i18n::tr("It also waits for 1 mod it depends on that is not ported yet."));
    } else if (row.waiting > 1) {
        text += " " + i18n::tr_with("It also waits for {count} mods it depends on that are not ported yet.",
                                    {{"count", std::to_string(row.waiting)}});
    }
    return text;
}

// Names only the work that is there: 12 portable mods and 3 packs give "Port 12 mods + 3 resource
// packs", and no mods with 3 packs give "Get 3 resource packs". With neither, the last form is
// used with a count of 0.
std::string pack_port_label(PortedPack const& pack) {
    if (pack.packs_to_get > 0 && pack.portable > 0) {
        return i18n::tr_with("Port {count} mods + {packs} resource packs",
                             {{"count", std::to_string(pack.portable)}, {"packs", std::to_string(pack.packs_to_get)}});
    }
    if (pack.packs_to_get > 0) {
        return i18n::tr_with("Get {packs} resource packs", {{"packs", std::to_string(pack.packs_to_get)}});
    }
    return i18n::tr_with("Port {count} mods", {{"count", std::to_string(pack.portable)}});
}

// "No room." becomes "Left off: No room." with one full stop, while a line ending in two or more
// dots keeps them all.
std::string left_off_note(std::string_view line) {
    // A failure sentence brings its own full stop; the note's stands for it.
    if (line.ends_with('.') && !line.ends_with("..")) line.remove_suffix(1);
    return i18n::tr_with("Left off: {line}.", {{"line", std::string(line)}});
}

// Returns the translation key of the reason a pack can't be used now, or none. A start is looked
// at before a port, so it wins if both name the same pack.
std::optional<std::string_view> port_state_notice(std::string_view path, std::optional<std::string> const& starting,
                                                  std::optional<std::string> const& porting) {
    if (starting && same_pack_path(*starting, path)) return i18n::tr_key("This pack is starting. Port it once the game has started.");
    if (porting && same_pack_path(*porting, path)) return i18n::tr_key("This pack is being ported. Play it once the port ends.");
    return std::nullopt;
}

// Stores a picture as the most recently used one. A key already present only has its picture
// replaced, so it causes no eviction.
void PictureMap::put(Key key, Picture picture) {
    if (auto found = entries_.find(key); found != entries_.end()) {
        found->second.picture = std::move(picture);
        uses_.splice(uses_.begin(), uses_, found->second.use);
        return;
    }
    // Room is made before the insert, so the map never grows past cap_, which must be at least 1.
    // The map entry is erased first because its key is read from the list node that pop_back then
    // destroys.
    while (entries_.size() >= cap_) {
        entries_.erase(uses_.back());
        uses_.pop_back();
    }
    // The key is copied into the list before it is moved into the map, and the entry needs the
    // iterator of the new front node. Swapping the two lines would store an iterator to another
    // key's node.
    uses_.push_front(key);
    entries_.emplace(std::move(key), Entry{std::move(picture), uses_.begin()});
}

// The source a search really goes to, which can differ from the one picked on the page. The pick
// counts only for resource packs, shaders and data packs without a target; a mod search with
// CurseForge picked still goes to Varneth.
SourceNumber effective_source(ProjectKind kind, SourceNumber source, bool has_target) {
    if (has_target) {
        // A Java instance takes modpacks, shader packs and data packs from Varneth's
        // index, and its mods and resource packs from Modrinth.
        return (kind == ProjectKind::ResourcePack || kind == ProjectKind::Mod) ? SourceNumber::Modrinth
                                                                               : SourceNumber::Varneth;
    }
    if (kind == ProjectKind::Modpack || kind == ProjectKind::Mod) return SourceNumber::Varneth;
    return source;
}

SourceNumber effective_source(ModsPageState const& state) {
    return effective_source(state.kind, state.source, state.target.has_value());
}

// The value has to match one of the four words exactly, capitals included; anything else, or none,
// opens the mods. The pairs agree with source_for_kind, so a change to one should be made in the
// other.
std::pair<ProjectKind, SourceNumber> start_view_of(std::optional<std::string> const& value) {
    if (value && base::is_valid_utf8(*value)) {
        if (*value == "shaders") return {ProjectKind::Shader, SourceNumber::Varneth};
        if (*value == "modpacks") return {ProjectKind::Modpack, SourceNumber::Varneth};
        if (*value == "datapacks") return {ProjectKind::DataPack, SourceNumber::Modrinth};
        if (*value == "resourcepacks") return {ProjectKind::ResourcePack, SourceNumber::Modrinth};
    }
    return {ProjectKind::Mod, SourceNumber::Varneth};
}

ModsPageState mods_start_view(std::optional<std::string> const& page_variable) {
    ModsPageState state;
    std::tie(state.kind, state.source) = start_view_of(page_variable);
    return state;
}

SourceNumber source_for_kind(ProjectKind kind) {
    return is_pack_kind(kind) ? SourceNumber::Modrinth : SourceNumber::Varneth;
}

// Clears the search, its filters and the open project, and leaves the search text, kind, source
// and target as they are.
void reset_mods_page(ModsPageState& state) {
    state.requested = false;
    state.show_everything = false;
    state.filters = {};
    state.sort = k_best_match;
    state.selected_id.reset();
    state.shown_result.reset();
    state.project_view.reset();
    state.world_picker_open = false;
    state.last_query.reset();
    state.error.reset();
    state.next_offset.reset();
    state.loading = false;
    state.results.clear();
    // listed_results compares this number, so raising it drops the cached indices, which would
    // otherwise point into the results just cleared.
    ++state.results_version;
    // An answer to the search before the reset carries the old number and is dropped when it
    // arrives.
    ++state.search_generation;
    ui::reset_list(state.results_list);
}

// The stored choice is a path, so it can name a world that is no longer in the list; that gives
// null, as does having no choice.
TargetWorld const* chosen_world(ModsPageState const& state) {
    if (!state.world) return nullptr;
    for (auto const& world : state.worlds) {
        if (world.path.compare(*state.world) == 0) return &world;
    }
    return nullptr;
}

// Keeps the player's choice while that world still exists. Otherwise the first world is taken,
// which is the one played most recently, or none when there are no worlds.
void land_worlds(ModsPageState& state, std::vector<TargetWorld> worlds) {
    state.worlds = std::move(worlds);
    if (chosen_world(state)) return;
    state.world = state.worlds.empty() ? std::nullopt : std::optional(state.worlds.front().path);
}

SearchQuery mods_query_from_state(ModsPageState const& state) {
    if (state.target && (state.kind == ProjectKind::Mod || state.kind == ProjectKind::ResourcePack)) {
        // A Minecraft: Java Edition instance narrows its own content to its game and
        // loader; the other kinds come from the page's own filters, tags among them.
        std::optional<mod_browser::sources::SortOrder> sort;
        // Codes 0 to 4 are cast straight to SortOrder, so their numbers must stay in step with
        // that enum. Other codes leave the order unset.
        if (state.sort <= 4) sort = static_cast<mod_browser::sources::SortOrder>(state.sort);
        return mod_browser::installs::java_search_query({state.target->game_version, state.target->loader},
                                                        state.query.text, state.kind,
                                                        {state.filters.categories, state.filters.side, sort});
    }
    SearchQuery query;
    query.text = std::string(base::trim_white_space(state.query.text));
    query.categories = state.filters.categories;
    query.tags = state.filters.tags;
    query.loader = state.filters.loader;
    query.game_version = state.filters.game_version;
    query.side = state.filters.side;
    if (state.sort <= 4) query.sort = static_cast<mod_browser::sources::SortOrder>(state.sort);
    query.kind = state.kind;
    // This is always the query for the first page.
    query.offset = 0;
    query.limit = k_page_size;
    auto source = effective_source(state);
    // The wish to see everything is passed on only to Modrinth; for the other sources it stays off
    // in the query.
    query.show_everything =
        source == SourceNumber::Modrinth && state.kind != ProjectKind::Modpack && state.show_everything;
    return query;
}

// Two categories and a loader with the side left at Any count as 3. The sort order is not a filter
// and isn't counted.
std::size_t filter_count(ModsFilters const& filters) {
    return filters.categories.size() + filters.tags.size() + (filters.loader ? 1 : 0) +
           (filters.game_version ? 1 : 0) + (filters.side != mod_browser::sources::SearchSide::Any ? 1 : 0);
}

// Decides which filter groups the side pane offers. It follows the same split as effective_source,
// so that the choices offered belong to the source that is searched.
FilterSections filter_sections(ModsPageState const& state) {
    FilterSections sections;
    auto kind = state.kind;
    if (state.target) {
        // These braces fill the fields by position, so adding or reordering a field of
        // FilterSections changes what each flag here means.
        if (kind == ProjectKind::Mod) return {SourceNumber::Modrinth, false, false, true, false, false, false};
        if (kind == ProjectKind::ResourcePack) return {SourceNumber::Modrinth, false, false, false, true, false, false};
        sections.tags = true;
        return sections;
    }
    if (kind == ProjectKind::Modpack || kind == ProjectKind::Mod || state.source == SourceNumber::Varneth) {
        sections.tags = true;
        return sections;
    }
    if (state.source == SourceNumber::CurseForge) return {SourceNumber::CurseForge, true, true, true, false, false, false};
    sections.source = SourceNumber::Modrinth;
    switch (kind) {
        case ProjectKind::ResourcePack:
            sections.group_by_header = true;
            // The two are opposites: once everything is shown a game version can be picked, and
            // until then the modded choices are hidden.
            sections.game_version = state.show_everything;
            sections.hide_modded = !state.show_everything;
            break;
        case ProjectKind::Shader: sections.group_by_header = true; break;
        case ProjectKind::DataPack: sections.game_version = state.show_everything; break;
        default: break;
    }
    return sections;
}

// Names the pair whose filter choices the page needs, in the same (source, kind) form that
// ModsFilterOptions brings back.
std::pair<std::uint8_t, std::uint8_t> filter_key(ModsPageState const& state) {
    return {static_cast<std::uint8_t>(filter_sections(state).source), static_cast<std::uint8_t>(state.kind)};
}

std::string category_label(std::string_view name) {
    // A resolution such as "16x-" is returned as it is, because turning its dash into a space
    // would lose its meaning. One leading plus sign is allowed before the digits.
    if (name.size() > 2 && name.ends_with("x-")) {
        auto number = name.substr(0, name.size() - 2);
        if (number.starts_with('+')) number.remove_prefix(1);
        // At most ten digits get through, so stoull can't overflow and throw; the next test then
        // keeps the number within 32 bits.
        bool digits = !number.empty() && number.size() <= 10 &&
                      number.find_first_not_of("0123456789") == std::string_view::npos;
        if (digits && std::stoull(std::string(number)) <= 0xFFFFFFFFull) return std::string(name);
    }
    std::string spaced(name);
    std::replace(spaced.begin(), spaced.end(), '-', ' ');
    auto capital = [](std::string text) {
        if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
        return text;
    };
    // A translation that differs from the spaced name wins. An unchanged text means there was
    // none, and then the fallbacks are tried before the plain name with a capital.
    auto translated = i18n::tr(spaced);
    if (translated != spaced) return capital(std::string(translated));
    struct Fallback {
        std::string_view name;
        std::string_view label;
    };
    constexpr Fallback k_fallbacks[] = {{"gui", i18n::tr_key("GUI")},
                                        {"pbr", i18n::tr_key("PBR")},
                                        {"worldgen", i18n::tr_key("World generation")},
                                        {"vanilla-like", i18n::tr_key("Vanilla-like")},
                                        {"core-shaders", i18n::tr_key("Core shaders")},
                                        {"semi-realistic", i18n::tr_key("Semi-realistic")}};
    for (auto const& fallback : k_fallbacks) {
        // The fallbacks are compared with the raw name, dashes included: "vanilla-like" matches,
        // "vanilla like" would not.
        if (fallback.name == name) return std::string(i18n::tr(fallback.label));
    }
    return capital(spaced);
}

std::string_view category_group_title(std::string_view header, ProjectKind kind, bool grouped) {
    // Without grouping there is a single section, so the header doesn't matter.
    if (!grouped) return i18n::tr_key("Categories");
    if (header == "features") return i18n::tr_key("Features");
    if (header == "resolutions") return i18n::tr_key("Resolutions");
    if (header == "performance impact") return i18n::tr_key("Performance");
    if (header == "categories" && kind == ProjectKind::Shader) return i18n::tr_key("Style");
    return i18n::tr_key("Categories");
}

// The one verdict on whether a result can be installed here. With a target the kind and source
// decide first; without one the result's own fit does, and mods from outside Varneth's registry
// also need their jar checked.
InstallCheck install_check(ModsPageState const& state, SourceProject const& result) {
    bool own = result.source == SourceNumber::Varneth;
    if (state.target) {
        InstallCheck refused{Support::Blocked, std::string(i18n::tr("This pack cannot be installed in the selected instance."))};
        switch (result.kind) {
            case ProjectKind::Modpack:
            case ProjectKind::DataPack:
                // A modpack or data pack from Varneth's index is not settled by the target and
                // goes on to its own verdict below.
                if (!own) return refused;
                break;
            case ProjectKind::Shader: return refused;
            case ProjectKind::ResourcePack:
            case ProjectKind::Mod:
                if (own) return refused;
                // The search was already narrowed to the instance's game and loader, so no further
                // check is made.
                return {};
        }
    }
    auto verdict = own_verdict(result);
    // A jar check can't lift a block, so a blocked result returns before the check is looked up.
    if (verdict.support == Support::Blocked || own || result.kind != ProjectKind::Mod) return verdict;
    auto found = state.jar_checks.find(check_key(result));
    if (found != state.jar_checks.end()) {
        if (found->second.state == JarCheck::State::Done) return found->second.verdict;
        if (found->second.state == JarCheck::State::Failed) {
            // A check that failed proves nothing against the mod, so it counts as Partly and the
            // result stays listed with the error as its note.
            return {Support::Partly, i18n::tr_with("Not checked: {error}", {{"error", found->second.error}})};
        }
    }
    // Reached both when no check is stored and when one is still pending. Partly keeps the row in
    // the list while the answer is awaited; Blocked would make it vanish and come back.
    return {Support::Partly, std::string(i18n::tr("Checking its jar…"))};
}

bool plans_pack_check(ModsPageState const& state, SourceProject const& project) {
    return !state.target && project.source == SourceNumber::Modrinth && project.kind == ProjectKind::ResourcePack;
}

// pack_check has three states: not there yet, failed, or a verdict. Until it arrives the general
// verdict stands in, and project_page_checking tells the page that the answer is still to come.
InstallCheck project_page_check(ModsPageState const& state, ProjectView const& view) {
    if (!plans_pack_check(state, view.project) || !view.pack_check) return install_check(state, view.project);
    if (!*view.pack_check) {
        return {Support::Blocked, i18n::tr_with("Could not check this version's dependencies: {error}",
                                                {{"error", view.pack_check->error()}})};
    }
    return **view.pack_check;
}

bool project_page_checking(ModsPageState const& state, ProjectView const& view) {
    if (plans_pack_check(state, view.project)) return !view.pack_check;
    return needs_jar_check(state, view.project);
}

// Stays true while a stored check is pending, so it means "no answer yet" and not "start one now";
// whoever starts checks must look for a pending entry. A result that is blocked anyway is spared
// the check.
bool needs_jar_check(ModsPageState const& state, SourceProject const& result) {
    if (state.target || result.kind != ProjectKind::Mod || result.source == SourceNumber::Varneth) return false;
    auto found = state.jar_checks.find(check_key(result));
    if (found != state.jar_checks.end() && found->second.state != JarCheck::State::Pending) return false;
    return own_verdict(result).support != Support::Blocked;
}

// The numbers are positions in state.results and mean nothing once the results change.
std::vector<std::size_t> installable_result_indices(ModsPageState const& state, bool show_everything) {
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < state.results.size(); ++i) {
        if (show_everything || install_check(state, state.results[i]).support != Support::Blocked) listed.push_back(i);
    }
    return listed;
}

// Spares judging every result again on each call. The cache is compared by results_version, the
// number of jar checks and the show-everything switch; a change that affects the listing but moves
// none of these has to raise results_version or clear valid. The reference returned is to the
// cache itself, and a later call may refill it.
std::vector<std::size_t> const& listed_results(ModsPageState& state) {
    auto& cache = state.listed_cache;
    if (!cache.valid || cache.results_version != state.results_version || cache.jar_checks != state.jar_checks.size() ||
        cache.show_everything != state.show_everything) {
        cache.listed = installable_result_indices(state, state.show_everything);
        cache.results_version = state.results_version;
        cache.jar_checks = state.jar_checks.size();
        cache.show_everything = state.show_everything;
        cache.valid = true;
    }
    return cache.listed;
}

std::optional<SourceProject> selected_result(ModsPageState& state) {
    return selected_result(state, installable_result_indices(state, state.show_everything));
}

namespace {

// The listed result the detail pane shows: the selected one, else the first listed.
SourceProject const* listed_choice(ModsPageState const& state, std::vector<std::size_t> const& listed) {
    // A selected id that is not among the listed results is passed over, and the first listed one
    // is shown instead.
    if (state.selected_id) {
        for (auto i : listed) {
            if (state.results[i].id == *state.selected_id) return &state.results[i];
        }
    }
    return listed.empty() ? nullptr : &state.results[listed.front()];
}

// The result shown last, while no listed one stands in for it.
std::optional<SourceProject> remembered_result(ModsPageState const& state) {
    auto const& shown = state.shown_result;
    // The earlier result is shown only after a finished search without an error, and only for the
    // same kind; during a load or after a failure the pane stays empty.
    if (!shown || !state.searched || state.loading || state.error || shown->kind != state.kind) return std::nullopt;
    // The same holds when the source has changed since: a result from another source is not
    // brought back.
    if (shown->source != effective_source(shown->kind, state.source, state.target.has_value())) return std::nullopt;
    // Browsing Modrinth packs without a search text, with unfit ones hidden, gives an empty pane
    // for an empty list.
    if (!state.target && state.source == SourceNumber::Modrinth && is_pack_kind(state.kind) && state.last_query &&
        state.last_query->text.empty() && !state.last_query->show_everything) {
        return std::nullopt;
    }
    return shown;
}

}  // namespace

// Also records what it found as shown_result, which is what lets the pane keep it when a later
// list comes up empty. shown_in_view makes the same choice without writing to the state.
std::optional<SourceProject> selected_result(ModsPageState& state, std::vector<std::size_t> const& listed) {
    if (auto const* found = listed_choice(state, listed)) {
        state.shown_result = *found;
        return state.shown_result;
    }
    return remembered_result(state);
}

// The read-only twin of listed_results: it uses the cache while that is current and otherwise
// works the list out without storing it. Its test must match the one in listed_results.
std::vector<std::size_t> listed_in_view(ModsPageState const& state) {
    auto const& cache = state.listed_cache;
    if (cache.valid && cache.results_version == state.results_version && cache.jar_checks == state.jar_checks.size() &&
        cache.show_everything == state.show_everything) {
        return cache.listed;
    }
    return installable_result_indices(state, state.show_everything);
}

std::optional<SourceProject> shown_in_view(ModsPageState const& state, std::vector<std::size_t> const& listed) {
    if (auto const* found = listed_choice(state, listed)) return *found;
    return remembered_result(state);
}

InstalledEntry const* installed_entry_of(ModsPageState const& state, SourceProject const& result) {
    for (auto const& entry : state.installed) {
        // The two sources are different enum types compared by number, so both enums must number
        // their sources alike.
        if (static_cast<int>(entry.source) == static_cast<int>(result.source) && entry.project == result.id) return &entry;
    }
    return nullptr;
}

std::string removal_key(InstalledEntry const& entry) { return entry.project; }

// Findings count only for the home and target they were made for. If the instance has since moved
// or changed its game version or loader, the result is null, as if it had never been checked.
KnownUpdates const* known_updates_of(ModsPageState const& state, std::string const& instance, std::filesystem::path const& home,
                                     std::optional<ModsTarget> const& target) {
    auto found = state.known_updates.find(instance);
    if (found == state.known_updates.end() || found->second.home != home || found->second.target != target) return nullptr;
    return &found->second;
}

KnownUpdates const* followed_updates(ModsPageState const& state) {
    if (!state.synced_instance || !state.target_home) return nullptr;
    return known_updates_of(state, *state.synced_instance, *state.target_home, state.target);
}

// Forgets the findings of every instance, not just the current one. The installed list itself
// stays in place until it is read again.
void mark_installed_unread(ModsPageState& state) {
    state.installed_loaded = false;
    state.known_updates.clear();
}

namespace {

// Picks the installed entries for which a newer version was found, in their installed order.
std::vector<InstalledEntry> updatable(std::vector<InstalledEntry> const& installed, KnownUpdates const& known,
                                      std::vector<std::string> const& missing, bool has_target) {
    std::vector<InstalledEntry> out;
    for (auto const& entry : installed) {
        if (!known.findings.contains({static_cast<std::uint8_t>(entry.source), entry.project})) continue;
        // A file gone from the home is left out only when there is no target; with one, the
        // missing list isn't consulted.
        if (!has_target && std::find(missing.begin(), missing.end(), entry.file) != missing.end()) continue;
        // Only neighbours are compared, so a project with several files gives one item as long as
        // its entries stand next to each other in the list.
        if (!out.empty() && out.back().source == entry.source && out.back().project == entry.project) continue;
        out.push_back(entry);
    }
    return out;
}

}  // namespace

std::vector<InstalledEntry> updatable_items(ModsPageState const& state) {
    auto const* known = followed_updates(state);
    if (!known) return {};
    return updatable(state.installed, *known, state.missing_files, state.target.has_value());
}

// Works from the list stored with the findings, so it can answer for an instance the page isn't
// showing.
std::vector<InstalledEntry> updatable_items(KnownUpdates const& known) {
    return updatable(known.installed, known, known.missing_files, known.target.has_value());
}

bool installed_build_panel_shows(ModsPageState const& state) {
    if (state.kind != ProjectKind::Mod || state.target) return false;
    constexpr std::string_view folder = "varneth-native-mods/";
    // An old-format package (".vnmod", or native code of the old format) is left out of
    // every build, so it asks for none.
    for (auto const& record : state.native_records) {
        // The length test requires a name after the folder, so a key that is the folder alone
        // doesn't count.
        if (record.key.size() > folder.size() && record.key.starts_with(folder) && !record.key.ends_with(".vnmod") &&
            !record.has_native_code) {
            return true;
        }
    }
    return state.package_without_native_code;
}

std::vector<InstalledEntry> kind_entries(ModsPageState const& state) {
    std::vector<InstalledEntry> out;
    for (auto const& entry : state.installed) {
        if (static_cast<int>(entry.kind) == static_cast<int>(state.kind)) out.push_back(entry);
    }
    return out;
}

std::string_view support_word(Support support) {
    switch (support) {
        case Support::Works: return i18n::tr_key("Works");
        case Support::Partly: return i18n::tr_key("Partly");
        case Support::Blocked: return i18n::tr_key("Doesn't run");
    }
    return "";
}

// A working check drops its summary, while the other verdicts carry it as the reason. A verdict
// outside the enum is treated as blocked.
InstallCheck check_to_install_check(port_pack::Check const& check) {
    switch (check.verdict) {
        case port_pack::Verdict::Works: return {Support::Works, {}};
        case port_pack::Verdict::Partly: return {Support::Partly, check.summary};
        case port_pack::Verdict::No: return {Support::Blocked, check.summary};
    }
    return {Support::Blocked, check.summary};
}

// Varneth is named as the source only for its official projects. For others the result is none,
// and project_caption then leaves out the "from" part.
std::optional<std::string_view> source_display_name(SourceNumber source, std::string_view id) {
    switch (source) {
        case SourceNumber::Modrinth: return "Modrinth";
        case SourceNumber::CurseForge: return "CurseForge";
        case SourceNumber::Varneth:
            if (mod_index::is_official_project(id)) return "Varneth";
            return std::nullopt;
    }
    return std::nullopt;
}

// 999 stays "999", 1500 becomes "1.5k" and 2340000 becomes "2.3M".
std::string short_count(std::uint64_t count) {
    if (count < 1000) return std::to_string(count);
    if (count < 1000000) return fmt::format("{:.1f}k", static_cast<double>(count) / 1000.0);
    return fmt::format("{:.1f}M", static_cast<double>(count) / 1000000.0);
}

std::string group_digits(std::uint64_t count) {
    auto digits = std::to_string(count);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: for 1234567 that is
        // before the second digit (6 left) and the fifth (3 left), giving "1,234,567". The test on
        // i keeps one from leading the number.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

int filled_stars(float average) {
    // Written as a negation so that NaN, which fails every comparison, also gives 0 and never
    // reaches lround.
    if (!(average > 0)) return 0;
    return std::clamp(static_cast<int>(std::lround(average)), 0, 5);
}

// The codes are those mods_query_from_state casts to SortOrder. Varneth's registry offers neither
// Relevance (0) nor Follows (2).
std::vector<SortOption> sort_options(SourceNumber effective) {
    if (effective == SourceNumber::Varneth) {
        return {{k_best_match, i18n::tr_key("Best match")}, {1, i18n::tr_key("Downloads")}, {3, i18n::tr_key("Newest")}, {4, i18n::tr_key("Updated")}};
    }
    return {{k_best_match, i18n::tr_key("Best match")}, {0, i18n::tr_key("Relevance")}, {1, i18n::tr_key("Downloads")},
            {2, i18n::tr_key("Follows")},               {3, i18n::tr_key("Newest")},    {4, i18n::tr_key("Updated")}};
}

std::string_view sort_label(ModsPageState const& state) {
    auto options = sort_options(effective_source(state));
    for (auto const& option : options) {
        if (option.code == state.sort) return option.label;
    }
    // An order the current source doesn't offer, such as Follows after a switch to Varneth, is
    // shown as the first option.
    return options.front().label;
}

std::string trimmed_query(ModsPageState const& state) { return std::string(base::trim_white_space(state.query.text)); }

std::string search_placeholder(ModsPageState const& state, bool glass) {
    if (glass && !state.target && state.kind == ProjectKind::Mod && state.searched && !state.error &&
        state.query.text.empty()) {
        // With more pages to come the number loaded is not the total, so no count is given.
        if (state.next_offset) return std::string(i18n::tr("Search Varneth mods"));
        return i18n::tr_with("Search {count} Varneth mods", {{"count", std::to_string(state.results.size())}});
    }
    return std::string(i18n::tr("Search, then Enter"));
}

std::string target_label(ModsTarget const& target, ProjectKind kind) {
    // Only mods depend on the loader, so it is left out for other kinds.
    if (kind == ProjectKind::Mod && target.loader) {
        return i18n::tr_with("Minecraft {version} with {loader}", {{"version", target.game_version}, {"loader", *target.loader}});
    }
    return "Minecraft " + target.game_version;
}

// The order of the tests matters: a view that can't have results is told first, then a search
// still running, and only then are the reasons for an empty answer told apart.
std::string empty_list_message(ModsPageState const& state) {
    auto source = effective_source(state);
    if (state.target && state.kind == ProjectKind::Shader) {
        return std::string(i18n::tr("Shader packs for Java instances aren't supported yet."));
    }
    if (state.loading || !state.searched) return std::string(i18n::tr("Searching…"));
    auto rest = std::string(i18n::tr("Nothing found that runs in Varneth. Show everything lists the rest."));
    // Results that came but aren't listed were held back by the install check, so the sentence
    // points to "Show everything".
    if (!state.results.empty()) return rest;
    if (state.target && (state.kind == ProjectKind::Mod || state.kind == ProjectKind::ResourcePack)) {
        return i18n::tr_with("Nothing found for {target}.", {{"target", target_label(*state.target, state.kind)}});
    }
    if (auto text = trimmed_query(state); !text.empty()) {
        return i18n::tr_with("Nothing matches “{query}”.", {{"query", text}});
    }
    if (!state.target && source == SourceNumber::Modrinth && is_pack_kind(state.kind) && !state.show_everything &&
        state.source == SourceNumber::Modrinth) {
        return rest;
    }
    if (!state.target && source != SourceNumber::Varneth) return std::string(i18n::tr("Nothing found."));
    return std::string(i18n::tr("Nothing in Varneth's registry matches yet."));
}

// Like empty_list_message but without the sentence that quotes the search text, and it points to
// "Show everything" for held-back results only while that switch is off.
std::string blocks_empty_list_message(ModsPageState const& state) {
    auto const kind = state.kind;
    auto const rest = [] { return std::string(i18n::tr("Nothing found that runs in Varneth. Show everything lists the rest.")); };
    auto const registry = [] { return std::string(i18n::tr("Nothing in Varneth's registry matches yet.")); };
    if (state.target && kind == ProjectKind::Shader) {
        return std::string(i18n::tr("Shader packs for Java instances aren't supported yet."));
    }
    if (state.loading || !state.searched) return std::string(i18n::tr("Searching…"));
    // Results came but the install check ruled every one of them out.
    if (!state.results.empty() && !state.show_everything) return rest();
    if (state.target) {
        if (kind == ProjectKind::ResourcePack || kind == ProjectKind::Mod) {
            return i18n::tr_with("Nothing found for {target}.", {{"target", target_label(*state.target, kind)}});
        }
        return registry();
    }
    if (kind == ProjectKind::Mod || kind == ProjectKind::Modpack || state.source == SourceNumber::Varneth) return registry();
    if (state.show_everything) return std::string(i18n::tr("Nothing found."));
    if (state.source == SourceNumber::Modrinth && is_pack_kind(kind)) return rest();
    return std::string(i18n::tr("Nothing found."));
}

// Judged as the row is drawn, from the version alone: a stored map of verdicts would only copy it.
std::optional<Support> version_support(ModsPageState const& state, ProjectKind kind,
                                       mod_browser::sources::SourceVersion const& version) {
    // These verdicts are about running in Varneth, so with a Java instance as the target there is
    // none.
    if (state.target) return std::nullopt;
    if (version.blocked) return Support::Blocked;
    switch (mod_browser::sources::version_fit(kind, version.game_versions, version.loaders).fit) {
        case Fit::Fits: return Support::Works;
        case Fit::Note: return Support::Partly;
        case Fit::Refused: return Support::Blocked;
    }
    return std::nullopt;
}

// Keeps the detail pane in view beside a longer list without letting it run past the list's end.
// The offset is negative when scrolled down. With list_top 100, list height 1000 and pane height
// 400, an offset of -350 gives 250, and -900 gives 600, the most there is room for.
float sticky_pane_top(PaneLayout const& layout, float scroll_offset_y) {
    if (!layout.measured) return 0;
    float scrolled = std::max(0.0f, -scroll_offset_y);
    float room = std::max(0.0f, layout.list_height - layout.pane_height);
    return std::round(std::min(std::max(0.0f, scrolled - layout.list_top), room));
}

std::size_t listed_version_count(std::vector<mod_browser::sources::SourceVersion> const& versions) {
    return std::min(versions.size(), k_listed_versions);
}

std::string project_caption(ProjectView const& view) {
    auto const& project = view.project;
    std::vector<std::string> parts;
    parts.push_back(i18n::tr_with("{count} downloads", {{"count", group_digits(project.downloads)}}));
    // The details are tested twice, for having arrived and for having succeeded; until then the
    // caption does without followers and date.
    if (view.details && *view.details) {
        auto const& page = **view.details;
        if (project.source != SourceNumber::Varneth) {
            parts.push_back(i18n::tr_with("{count} followers", {{"count", group_digits(page.followers)}}));
        }
        // Only the first ten characters, the day of an ISO timestamp, are shown, and a shorter
        // text is skipped.
        if (page.updated.size() >= 10) parts.push_back(i18n::tr_with("updated {date}", {{"date", page.updated.substr(0, 10)}}));
    }
    if (!project.license.empty()) parts.push_back(project.license);
    if (auto source = source_display_name(project.source, project.id)) {
        parts.push_back(i18n::tr_with("from {source}", {{"source", std::string(*source)}}));
    }
    std::string caption;
    for (auto const& part : parts) caption += (caption.empty() ? "" : " · ") + part;
    return caption;
}

std::string checksum_display(std::string_view checksum) {
    auto colon = checksum.find(':');
    auto algorithm = colon == std::string_view::npos ? std::string_view() : checksum.substr(0, colon);
    auto digits = colon == std::string_view::npos ? checksum : checksum.substr(colon + 1);
    // A short digest is shown as it is stored, so it reads as the file records it.
    if (digits.size() <= 20) return std::string(checksum);
    return fmt::format("{} {}…{}", algorithm, digits.substr(0, 12), digits.substr(digits.size() - 8));
}

void push_job_line(ModsPageState& state, std::string line) {
    // Only a repeat of the last line is dropped, so a step that reports often fills one line,
    // while the same text may return later: A, A, B, A is kept as A, B, A.
    if (!state.job_log.empty() && state.job_log.back() == line) return;
    state.job_log.push_back(std::move(line));
    while (state.job_log.size() > k_job_log_lines) state.job_log.pop_front();
}

// Turns one file's progress into that of the whole install; index counts from 0. The second of
// four files at half way gives "2 of 4: …" and (1 + 0.5) / 4 = 0.375.
InstallStep install_step(std::string const& label, float fraction, std::size_t index, std::size_t count) {
    // A count of 0 is taken as 1, which avoids dividing by zero.
    count = std::max<std::size_t>(count, 1);
    auto line = i18n::tr_with("{current} of {count}: {line}",
                              {{"current", std::to_string(index + 1)}, {"count", std::to_string(count)}, {"line", label}});
    return {std::move(line), (static_cast<float>(index) + fraction) / static_cast<float>(count)};
}

}  // namespace varneth::mods_state
