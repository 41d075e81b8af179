/*
 * Draws the settings page's storage section and carries out its clicks: counting and clearing the
 * launcher's caches, choosing their limit and taking back the permission for native mods. `render`
 * only reads the state; its handlers change it through the page's weak handle or ask the window
 * through `StorageWindow`, and a handle whose page state has gone makes the change a no-op.
 * Clearing and the withdrawal both take two steps: a first click leaves a question in
 * `StorageState`, and the confirming click takes it out and acts on it. Before the withdrawal can
 * ask, a detached thread counts the switched-on mods and posts the numbers back to the window's
 * thread.
 */
#include "window/settings_page/storage/storage.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <set>
#include <tuple>

#include "content/mod_browser/installed_records.hpp"
#include "content/native_mods/installed_mods.hpp"
#include "game/instances/store.hpp"
#include "mod_package/files/package_files.hpp"
#include "mod_package/files/package_roots.hpp"
#include "services/i18n/i18n.hpp"
#include "services/settings/setting_rules.hpp"
#include "runs/storage/size_format.hpp"
#include "runs/storage/storage_report.hpp"
#include "window/root/launcher/threads.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/widgets/select.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::settings_page::glass_storage {

using ui::div;
using ui::Element;
using widgets::ButtonKind;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// `id` ends the element ids, as in "storage-clear-BuildFiles". `name` and `description` are
// translation keys, translated at each draw. The table is indexed by the number of a
// `StorageCategory`, so its order must follow that enum.
struct CategoryText {
    char const* id;
    char const* name;
    char const* description;
};
// In the report's row order.
constexpr std::array<CategoryText, storage::k_category_count> k_categories{{
    {"BuildFiles", i18n::tr_key("Build files"), i18n::tr_key("What building native mods leaves behind: made again when needed.")},
    {"PrebuiltGames", i18n::tr_key("Prebuilt games"), i18n::tr_key("The game packages native mods are built against: downloaded again when needed.")},
    {"SpareGameBuilds", i18n::tr_key("Spare game builds"), i18n::tr_key("Game builds kept for running servers: downloaded again when needed.")},
    {"RustCompiler", i18n::tr_key("Rust compiler"), i18n::tr_key("The compiler that builds native mods: downloaded again the next time one is built.")},
    {"OtherCaches", i18n::tr_key("Other caches"), i18n::tr_key("Other downloads kept to make the launcher faster.")},
}};

// Adds up what is left in each row of the category, so several rows count together; a category
// without a row gives 0.
std::uint64_t category_bytes(storage::StorageReport const& report, storage::StorageCategory category) {
    std::uint64_t bytes = 0;
    for (auto const& row : report.rows) {
        if (row.category == category) bytes += row.remaining_bytes;
    }
    return bytes;
}

// Clearing waits while a job runs and while the last one found the build lock taken.
bool clearing_held(StorageState const& storage) {
    // The taken build lock is recognised by the notice's text alone, so this sentence has to match
    // the stored one word for word, in the same language. Any other notice leaves clearing open.
    return storage.storage_job_running ||
           storage.storage_notice == tr("A native build or cache cleanup is running. Try again when it finishes.");
}

struct NativeHome {
    std::string instance;
    std::filesystem::path home;
};

// Each instance's home once, named by the first instance that has it.
std::vector<NativeHome> native_homes() {
    std::vector<NativeHome> homes;
    std::set<std::filesystem::path> seen;
    for (auto const& instance : instances::all_instances()) {
        // Instances that share a home would otherwise have their mods counted twice. Paths are
        // compared as written, so two spellings of one folder count as two homes.
        if (seen.insert(instance.home).second) homes.push_back({instance.name, instance.home});
    }
    return homes;
}

// A click on the section's state: `change` through the page's handle, then a frame.
template <class F>
auto on_page(ui::WeakEntity<SettingsState> const& page, launcher::PageContext const& context, F change) {
    // The handler outlives this call, so it keeps copies of the handle, the redraw and the change,
    // not a reference to `context`. The frame is asked for after the update has ended, and also
    // when the page's state has gone.
    return [page, redraw = context.redraw, change](ui::ClickEvent const&) {
        best_effort(page.update([&](SettingsState& state) { change(state.storage); }));
        redraw();
    };
}

}  // namespace

// Goes through all homes even after a failure, so that one bad list doesn't leave the others
// switched on. Only the first failure is returned: with homes A, B and C where B and C fail, A is
// switched off, C is still tried and the result names B.
std::optional<SwitchOffFailure> switch_off_native_mods() {
    std::optional<SwitchOffFailure> first;
    for (auto const& [instance, home] : native_homes()) {
        auto keys = switched_on_native_mods(home);
        // A home with nothing switched on is left alone, so its list is not written.
        if (keys.empty()) continue;
        auto switched = mod_browser::update_mods_list(home, keys, mod_browser::ModsListChange::Remove);
        // A home's keys are removed in one update, so its failure concerns them all; the notice
        // names just the first, in sorted order.
        if (!switched && !first) first = SwitchOffFailure{keys.front(), instance, switched.error()};
    }
    return first;
}

// The old notice goes first, so a withdrawal that succeeds leaves none behind.
void show_switch_off(StorageState& storage, std::optional<SwitchOffFailure> const& failed) {
    storage.native_mods_notice.reset();
    if (failed) {
        auto const& [mod, instance, error] = *failed;
        storage.native_mods_notice = native_switch_off_notice(mod, instance, error);
    }
}

void show_permission_not_saved(StorageState& storage) {
    // What the settings file said stands once, on the save banner with its Retry; the row says the change wasn't kept.
    storage.native_mods_notice = tr("Settings were not saved.");
}

// Matches the native packages in the home against the keys its mod list has enabled. The set makes
// the result sorted and counts two packages with the same id once.
std::vector<std::string> switched_on_native_mods(std::filesystem::path const& home) {
    std::set<std::string> on;
    auto listed = mod_package::files::selected_mod_keys(home);
    for (auto const& package : native_mods::list_native_packages(home)) {
        auto opened = mod_package::files::open_package_file(package);
        // A package that can't be opened goes by its file name without the extension, so it still
        // counts when that name is an enabled key.
        auto id = opened ? opened->package.manifest.id : package.stem().string();
        if (listed.enabled.contains(id)) on.insert(std::move(id));
    }
    return {on.begin(), on.end()};
}

// Chooses the wording by the counts: none, one, several in one instance, or several in more. So
// (3, 1) gives "3 native mods" and "the instance's", while (3, 2) also names the 2 instances.
std::string native_turn_off_question(std::size_t mods, std::size_t instances) {
    if (mods == 0) {
        return tr("No native mods are switched on. Turning off only takes the permission back; Varneth asks again before "
                  "the next build.");
    }
    if (mods == 1) {
        return tr("This takes the permission back and switches off your one native mod. Turn it back on from its "
                  "instance's Installed mods.");
    }
    if (instances <= 1) {
        return i18n::tr_with("This takes the permission back and switches off {mods} native mods. Turn them back on from "
                             "the instance's Installed mods.",
                             {{"mods", std::to_string(mods)}});
    }
    return i18n::tr_with("This takes the permission back and switches off {mods} native mods in {instances} instances. "
                         "Turn them back on from each instance's Installed mods.",
                         {{"mods", std::to_string(mods)}, {"instances", std::to_string(instances)}});
}

// Returns a translation key and not the translated text, like the other labels handed to
// `widgets::button` here.
char const* native_keep_label(std::size_t mods) {
    if (mods == 0) return i18n::tr_key("Keep the permission");
    return mods == 1 ? i18n::tr_key("Keep it") : i18n::tr_key("Keep them");
}

std::string native_switch_off_notice(std::string_view mod, std::string_view instance, std::string_view error) {
    return i18n::tr_with("The permission is off, but {mod} in {instance} couldn't be switched off ({error}). Switch it off "
                         "in {instance}'s Installed mods.",
                         {{"mod", std::string(mod)}, {"instance", std::string(instance)}, {"error", std::string(error)}});
}

// Starts the count that comes before the question. The first update claims the count, the thread
// does the reading, and a task on the window's thread stores the numbers. `visit` travels along so
// that the answer can be matched with the page visit that asked.
void start_native_turn_off(ui::WeakEntity<SettingsState> const& page, launcher::PageContext const& context, std::uint32_t visit,
                           bool allowed) {
    bool starts = page.update([&](SettingsState& state) {
                          auto& storage = state.storage;
                          // A second click during a count starts no second thread, and without the
                          // permission there is nothing to take back.
                          if (storage.native_turn_off.counting || !allowed) return false;
                          // Sets `counting` and the visit and drops any earlier question; the old
                          // notice goes too, so that it doesn't stand beside the new question.
                          storage.native_turn_off = {true, visit, std::nullopt};
                          storage.native_mods_notice.reset();
                          return true;
                      }).value_or(false);
    if (!starts) return;
    // Counting opens package files, which would hold up the window's frames. The thread may
    // outlive this call, so it captures copies, and its weak handle doesn't keep the page's state
    // alive.
    auto started = launcher::spawn_detached([sender = context.aux, page, visit] {
        std::size_t mods = 0;
        std::size_t instances = 0;
        for (auto const& home : native_homes()) {
            auto on = switched_on_native_mods(home.home).size();
            mods += on;
            // Only homes with something switched on count as instances: homes with 2, 0 and 1 mods
            // give 3 mods in 2 instances.
            if (on > 0) ++instances;
        }
        // The thread never touches the state itself; the update runs inside this task, on the
        // window's thread.
        sender.send(launcher::WindowTask{[page, visit, mods, instances](launcher::Launcher&) {
            best_effort(page.update([&](SettingsState& state) {
                auto& turn_off = state.storage.native_turn_off;
                // A count for a page the user has left, or one reset since, is dropped.
                if (!turn_off.counting || turn_off.visit != visit) return;
                turn_off.counting = false;
                turn_off.asking = std::pair(mods, instances);
            }));
        }});
    });
    // Without a thread no answer will come. If `counting` stayed set, the row would go on showing
    // the count and the check above would refuse each new try.
    if (!started) {
        best_effort(page.update([&](SettingsState& state) {
            state.storage.native_turn_off = {};
            state.storage.native_mods_notice = started.error();
        }));
    }
    // Shows the counting button, or the error when the thread didn't start.
    context.redraw();
}

// Acts only on an open question. Taking it out in the same update means that a second click finds
// none and the withdrawal is asked for once.
void confirm_native_turn_off(ui::WeakEntity<SettingsState> const& page, StorageWindow const& window) {
    bool asked = page.update([](SettingsState& state) {
                         return std::exchange(state.storage.native_turn_off.asking, std::nullopt).has_value();
                     }).value_or(false);
    // Called after the update has ended, so the window is free to update this same state.
    if (asked) window.withdraw_native_permission();
}

// Returns whether a prune is owed after the choice, which is when more prunes were asked for than
// finished jobs have covered. `before` is the limit set earlier, none meaning the default; 0 GiB
// means no limit.
bool limit_chosen(StorageState& storage, bool saved, std::optional<std::uint64_t> before, std::uint64_t gib) {
    if (!saved) {
        // What the settings file said stands once, on the save banner with its Retry; the row says the change wasn't kept.
        storage.storage_notice = tr("Settings were not saved.");
        // The counters stay as they are, since the new limit didn't take hold.
        return false;
    }
    if (gib == 0) {
        // No limit: nothing is owed any more.
        storage.prune_done = storage.prune_requests;
    } else {
        auto old = before.value_or(settings::k_default_cache_limit_gib);
        // Only a tighter limit calls for a prune: 50 to 25 adds a request and 50 to 100 doesn't.
        // An old value of 0 was no limit, so any number is tighter than it.
        if (old == 0 || gib < old) ++storage.prune_requests;
    }
    // Can be true after raising the limit as well, when an earlier request is still waiting for
    // its job.
    return storage.prune_requests > storage.prune_done;
}

// Decides whether the section should count by itself. A report without a notice stands however
// often the page is opened. After a job that failed on visit 3 the answer is no for the rest of
// that visit, and yes from visit 4.
bool count_needed(StorageState const& storage, std::uint32_t visit, bool start_workers) {
    if (!start_workers || storage.storage_job_running) return false;
    // Nothing counted yet, or the last job failed on an earlier visit of the page: the
    // cause may have gone since (a build that held the lock has ended).
    bool first = !storage.storage_notice && !storage.storage_report;
    bool failed_earlier = storage.storage_notice && visit != storage.storage_job_visit;
    return first || failed_earlier;
}

// Takes the open question out of the state and starts its job, so a second click on "Clear" finds
// nothing to start.
void confirm_clearing(ui::WeakEntity<SettingsState> const& page, launcher::PageContext const& context, StorageWindow const& window) {
    auto asked = page.update([](SettingsState& state) { return std::exchange(state.storage.storage_confirm, std::nullopt); });
    // Two layers: the outer one is empty when the page's state has gone, the inner one when no
    // question was open. The job starts outside the update, so it may update the state itself.
    if (asked && *asked) window.start_job(**asked);
    context.redraw();
}

// A missing size differs from a size of 0: 0 is shown as a size, while a missing one says whether
// a job that may supply it is running.
std::string size_label(StorageState const& storage, std::optional<std::uint64_t> bytes) {
    if (bytes) return storage::format_decimal_size(*bytes);
    return storage.storage_job_running ? tr("Calculating\u2026") : tr("Not counted");
}

namespace {

// A line of the section: a state the caches are in, or what went wrong.
Element line(std::string text, ui::Rgba colour, char const* id = nullptr) {
    auto words = ui::text(std::move(text));
    // The id goes on the words and not on the box around them, so looking it up finds the text.
    if (id) words = std::move(words).id(id);
    return glass_ui::text(13, ui::FontWeight::Normal, 1).line_height(ui::line_px(19.5f)).text_color(colour).child(std::move(words));
}

Element muted_line(std::string text) { return line(std::move(text), glass_ui::ink(0.6f)); }

// One of the section's three glass panels.
Element storage_panel(char const* id) { return scenery::glass::panel(20).id(id).flex_col().p(8); }

// The permission for native mods, and its withdrawal in two steps.
Element native_mods_row(StorageState const& storage, shared_state::Shared const& shared, launcher::Navigation const& nav,
                        ui::WeakEntity<SettingsState> const& page, launcher::PageContext const& context, StorageWindow const& window) {
    auto const& palette = shared.palette;
    auto const& turn_off = storage.native_turn_off;
    // The text for a permission that stands; the branches below replace it when there is none or
    // while the question is open.
    auto text = tr("Allowed: they run with access to your computer. Turn off takes the permission back; Varneth asks "
                   "again before the next build.");
    auto buttons = div().id("storage-native-buttons").flex_row().gap(8);
    bool allowed = shared.settings.native_mods_allowed_at.has_value();
    // Checked first, so a question or count left in the state no longer shows once the permission
    // is gone.
    if (!allowed) {
        text = tr("Not allowed: Varneth asks before it builds the first one.");
    } else if (turn_off.asking) {
        auto [mods, instances] = *turn_off.asking;
        text = native_turn_off_question(mods, instances);
        buttons = std::move(buttons)
                      .child(widgets::button("storage-revoke-yes", "Turn off", ButtonKind::Secondary, palette)
                                 .on_click([page, window](ui::ClickEvent const&) { confirm_native_turn_off(page, window); }))
                      .child(widgets::button("storage-revoke-cancel", native_keep_label(mods), ButtonKind::Primary, palette)
                                 .on_click(on_page(page, context, [](StorageState& part) { part.native_turn_off.asking.reset(); })));
    } else if (turn_off.counting) {
        // Has no click action and no tab stop, so it can't be pressed while the count runs.
        buttons = std::move(buttons).child(
            widgets::button("storage-revoke", "Counting your native mods\u2026", ButtonKind::Secondary, palette)
                .opacity(0.4f).cursor(ui::Cursor::Arrow).no_tab_stop());
    } else {
        // The visit and the permission are those of the frame that drew the button; the visit is
        // what the finished count is compared with.
        buttons = std::move(buttons).child(widgets::button("storage-revoke", "Turn off", ButtonKind::Secondary, palette)
                                               .on_click([page, context, visit = nav.page_requests, allowed](ui::ClickEvent const&) {
                                                   start_native_turn_off(page, context, visit, allowed);
                                               }));
    }
    auto description = div().flex_col().gap(8).child(ui::text(std::move(text)).id("storage-native-state")).child(std::move(buttons));
    // Drawn whether or not the permission stands, because a mod that couldn't be switched off is
    // reported when the permission is already gone.
    if (storage.native_mods_notice) {
        description = std::move(description).child(
            div().text_color(glass_ui::danger_ink()).child(ui::text(*storage.native_mods_notice).id("storage-native-notice")));
    }
    return glass_ui::described_row(ui::text(tr("Native mods")), std::move(description), std::nullopt).id("storage-native");
}

}  // namespace

// Builds the section anew from the state. Until the first count there is no report: the sizes then
// read "Not counted", or "Calculating…" while a job runs, and the clear buttons are dimmed.
Element render(StorageState const& storage, shared_state::Shared const& shared, play_flow::Play const& playing,
               launcher::Navigation const& nav, ui::WeakEntity<SettingsState> const& page, launcher::PageContext const& context,
               StorageWindow const& window) {
    auto const& palette = shared.palette;
    auto const& report = storage.storage_report;
    bool held = clearing_held(storage);
    auto dimmable = [&](Element button, bool dimmed, storage::CleanupRequest asks) {
        // A dimmed button gets no click handler, so it can't open a question. A live one only
        // stores its request as the question; nothing is cleared before `confirm_clearing`.
        if (dimmed) return std::move(button).opacity(0.4f).cursor(ui::Cursor::Arrow).no_tab_stop();
        return std::move(button).on_click(on_page(page, context, [asks](StorageState& part) { part.storage_confirm = asks; }));
    };

    // Panel 1: the total, its buttons, the limit, the states and the question.
    // After a clean-up the sizes are what is left.
    auto total = size_label(storage, report ? std::optional(report->remaining_bytes) : std::nullopt);
    // Recount starts its job at once with a default request. "Clear all" goes through the
    // question, and is dimmed without a report, with nothing left to free or while clearing is
    // held.
    auto buttons = div().flex_row().gap(8)
                       .child(widgets::button("storage-refresh", "Recount", ButtonKind::Ghost, palette)
                                  .on_click([start_job = window.start_job](ui::ClickEvent const&) { start_job(storage::CleanupRequest{}); }))
                       .child(dimmable(widgets::button("storage-clear-all", "Clear all", ButtonKind::Secondary, palette),
                                       !report || report->remaining_bytes == 0 || held, storage::CleanupRequest{.all = true}));
    // The value 0 stands for "No limit", as `limit_chosen` reads it.
    std::vector<widgets::SelectOption<std::uint64_t>> limits{{10, "10 GB"}, {25, "25 GB"}, {50, "50 GB"}, {100, "100 GB"}, {0, i18n::tr_key("No limit")}};
    auto limit = widgets::select<std::uint64_t>("storage-limit", limits, settings::cache_limit_gib(shared.settings), palette,
                                                [set_cache_limit = window.set_cache_limit](std::uint64_t const& gib, ui::Window&) {
                                                    set_cache_limit(gib);
                                                });
    auto description = div().flex_col().gap(2)
                           .child(ui::text(total).id("storage-total"))
                           .child(ui::text(tr("Downloads and build files the launcher can fetch or make again. Your worlds, "
                                              "instances and settings are never touched.")));
    auto caches = div().flex_col().gap(12)
                      .child(glass_ui::described_row(ui::text(tr("Launcher caches")), std::move(description), std::move(buttons))
                                 .id("storage-caches"))
                      .child(glass_ui::row(tr("Cache limit"), std::nullopt, std::move(limit)).id("storage-limit-row"));
    if (playing.running_game()) caches = std::move(caches).child(muted_line(tr("A game is running. Files it may use are kept.")));
    if (storage.storage_job_running) caches = std::move(caches).child(muted_line(tr("A build or storage operation is running.")));
    if (storage.storage_notice) caches = std::move(caches).child(line(*storage.storage_notice, glass_ui::danger_ink(), "storage-notice"));
    if (auto const& asked = storage.storage_confirm) {
        // The figure the question gives: 0 without a report, one category's sum when the request
        // names one, otherwise the whole remainder.
        std::uint64_t bytes = !report ? 0 : asked->category ? category_bytes(*report, *asked->category) : report->remaining_bytes;
        auto size = storage::format_decimal_size(bytes);
        // A request without a category means all caches; otherwise the category's number picks its
        // name from the table.
        auto question = !asked->category
                            ? i18n::tr_with("Clear all launcher caches? Up to {size} can be freed. Files a game or build uses are kept.",
                                            {{"size", size}})
                            : i18n::tr_with("Clear {category}? Up to {size} can be freed. Files a game or build uses are kept.",
                                            {{"category", tr(k_categories[static_cast<std::size_t>(*asked->category)].name)}, {"size", size}});
        caches = std::move(caches).child(
            div().id("storage-confirm").flex_row().flex_wrap().items_center().gap(8).px(14)
                .child(line(std::move(question), glass_ui::ink(1), "storage-question").flex_1().min_w(240))
                .child(widgets::button("storage-confirm-cancel", "Cancel", ButtonKind::Secondary, palette)
                           .on_click(on_page(page, context, [](StorageState& part) { part.storage_confirm.reset(); })))
                .child(widgets::button("storage-confirm-clear", "Clear", ButtonKind::Primary, palette)
                           .on_click([page, context, window](ui::ClickEvent const&) { confirm_clearing(page, context, window); })));
    }

    // Panel 2: a row per category, in the report's order.
    auto categories = storage_panel("storage-categories");
    // `i` is both the place in `k_categories` and the category's number, so a new category needs
    // its text at the matching place.
    for (std::size_t i = 0; i < storage::k_category_count; ++i) {
        auto const& text = k_categories[i];
        auto category = static_cast<storage::StorageCategory>(i);
        storage::StorageRow const* row = nullptr;
        if (report) {
            for (auto const& r : report->rows) {
                // Serves only to tell whether the report covers the category. The size comes from
                // `category_bytes`, which adds up all its rows.
                if (r.category == category) row = &r;
            }
        }
        // A category missing from the report is shown as not counted, and not as empty.
        auto details = div().flex_col().gap(2)
                           .child(ui::text(size_label(storage, row ? std::optional(category_bytes(*report, category)) : std::nullopt)).id("size"))
                           .child(ui::text(tr(text.description)));
        if (report) {
            for (auto const& r : report->rows) {
                if (r.category != category) continue;
                // Each amount that couldn't be freed gets a line of its own with its reason, from
                // all the category's rows, as the size above adds them all up.
                for (auto const& kept : r.kept) {
                    details = std::move(details).child(ui::text(
                        i18n::tr_with("Space it couldn't free: {bytes}. {reason}",
                                      {{"bytes", storage::format_decimal_size(kept.bytes)}, {"reason", kept.reason}})));
                }
            }
        }
        auto id = std::string("storage-clear-") + text.id;
        // Dimmed when the category wasn't counted, when nothing of it is left, or while clearing
        // is held.
        auto clear = dimmable(widgets::button(id, "Clear", ButtonKind::Secondary, palette),
                              !row || category_bytes(*report, category) == 0 || held, storage::CleanupRequest{.category = category});
        categories = std::move(categories).child(
            glass_ui::described_row(ui::text(tr(text.name)), std::move(details), std::move(clear)).id(std::string("storage-row-") + text.id));
    }

    return div().id("storage").flex_col().gap(12)
        .child(storage_panel("storage-summary").child(std::move(caches)))
        .child(std::move(categories))
        .child(storage_panel("storage-native-panel").child(native_mods_row(storage, shared, nav, page, context, window)));
}

}  // namespace varneth::settings_page::glass_storage
