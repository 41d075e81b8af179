// The mods page's operations and the landing of their answers (`mods_jobs.hpp`).
#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "base/env.hpp"
#include "base/text.hpp"
#include "window/mods/mod_images/mod_images.hpp"
#include "content/mod_browser/github/github_bundles.hpp"
#include "content/mod_browser/github/native_records.hpp"
#include "content/mod_browser/install_texts.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "content/mod_browser/installs/installs.hpp"
#include "content/mod_browser/installs/java_carry.hpp"
#include "content/mod_browser/installs/world_datapacks.hpp"
#include "content/mod_index/mod_index.hpp"
#include "content/port/runs/port_runs.hpp"
#include "game/instances/removal.hpp"
#include "content/shader_api/game_shader_api.hpp"
#include "game/loaders/loader_versions.hpp"
#include "game/worlds/worlds.hpp"
#include "base/files.hpp"
#include "ui/image/picture.hpp"
#include "mod_package/files/install_lock.hpp"
#include "mod_package/index/index.hpp"
#include "mod_package/files/package_roots.hpp"
#include "mod_package/native/native_crates.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/mods/mods_state/mods_jobs.hpp"
#include "window/home/tab_state/tab_state.hpp"
#include "content/mod_browser/installs/auto_update.hpp"

namespace varneth::mods_state {

// The requests the picture workers share, closed when the page lets its queue go, so
// the workers end.
struct PictureQueue {
    struct Requests {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::pair<std::string, std::uint32_t>> waiting;
        bool closed = false;

        std::optional<std::pair<std::string, std::uint32_t>> next() {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return closed || !waiting.empty(); });
            if (closed) return std::nullopt;
            auto request = std::move(waiting.front());
            waiting.pop_front();
            return request;
        }
    };
    std::shared_ptr<Requests> requests = std::make_shared<Requests>();

    PictureQueue() = default;
    PictureQueue(PictureQueue const&) = delete;
    PictureQueue& operator=(PictureQueue const&) = delete;
    ~PictureQueue() {
        {
            std::lock_guard lock(requests->mutex);
            requests->closed = true;
        }
        requests->wake.notify_all();
    }
};

std::optional<bool> mod_switch_state(std::filesystem::path const& home, bool java, mod_browser::Entry const& entry) {
    if (entry.kind != mod_browser::EntryKind::Mod) return std::nullopt;
    if (java) return mod_browser::content_enabled(home, entry);
    if (entry.source != mod_browser::SourceId::Varneth) return std::nullopt;
    auto key = mod_browser::mod_key_from_install_path(entry);
    return key && mod_package::files::read_mods_list(home, *key);
}

void mods_failure(mods_state::ModsPageState& mods, std::string sentence, std::string text) {
    mods.page_message_details = mods_state::ModsPageState::MessageDetails{sentence, std::move(text)};
    mods.page_message = std::move(sentence);
}

std::optional<ModsTarget> mods_target_of(std::optional<instances::JavaGame> const& java) {
    if (!java) return std::nullopt;
    ModsTarget target{java->minecraft, std::nullopt};
    if (java->loader) target.loader = std::string(loaders::loader_name(java->loader->kind));
    return target;
}

namespace {

// Held while an install, an update or a removal of the page runs.
void hold_change_job(ModsPageState& mods) {
    mods.jobs.hold(mods.change_job, mods.installing_id || mods.removing, long_jobs::Touches::DataFolder);
}

namespace fs = std::filesystem;
namespace browser = mod_browser;
using InstalledEntry = browser::Entry;
using browser::sources::ProjectKind;
using browser::sources::SearchQuery;
using browser::sources::SourceNumber;
using browser::sources::SourceProject;

constexpr std::string_view k_no_curseforge = i18n::tr_key("CurseForge support is coming soon.");

std::string wait_sentence() { return std::string(i18n::tr("Wait for the current operation to finish.")); }

void begin_mods_search(ModsPageState& mods, ModsContext const& context, SearchQuery const& query) {
    mods.requested = true;
    mods.loading = true;
    mods.error.reset();
    ++mods.search_generation;
    auto source = mods_state::effective_source(mods);
    auto started = context.window.start([send = context.window.send, generation = mods.search_generation, query, source,
                                         home = context.target.home] {
        // Shader packs are checked against the API the target's game serves, as the
        // terminal's `mods` command does; every operation here asks the game on its
        // worker, never on the window's thread.
        auto shader_api = game_shader_api::shader_api_of_version(home);
        auto handler = browser::sources::pick_kind_handler(source);
        Result<browser::sources::SearchPage> page = handler ? handler->search_page(query) : fail("{}", i18n::tr(k_no_curseforge));
        send(ModsResults{generation, query.offset, std::move(page)});
    });
    if (!started) {
        mods.loading = false;
        mods.error = started.error();
    }
}

std::vector<std::string> missing_files(fs::path const& home, std::vector<InstalledEntry> const& entries) {
    std::vector<std::string> missing;
    for (auto const& entry : entries) {
        if (browser::installed_file_missing(home, entry)) missing.push_back(entry.file);
    }
    return missing;
}

// Whether a mod package of the home carries no native code of its own.
bool has_package_without_native_code(fs::path const& home, std::vector<InstalledEntry> const& entries) {
    return std::any_of(entries.begin(), entries.end(), [&](InstalledEntry const& entry) {
        return entry.kind == browser::EntryKind::Mod && mod_package::native::lacks_native_code(home, entry.file);
    });
}

// The switches of the installed mods, by project.
std::map<std::string, bool> read_switches(TargetHome const& target, std::vector<InstalledEntry> const& entries) {
    std::map<std::string, bool> switches;
    for (auto const& entry : entries) {
        if (auto on = mod_switch_state(target.home, target.java.has_value(), entry)) switches[entry.project] = *on;
    }
    return switches;
}

// A new check of the instance's updates: a record for another home or game starts
// empty, one for the same keeps what it knew until the answer.
std::uint64_t begin_known_updates(ModsPageState& mods, std::string const& instance, TargetHome const& target) {
    auto java = mods_target_of(target.java);
    auto& known = mods.known_updates[instance];
    if (known.home != target.home || known.target != java) known = mods_state::KnownUpdates{.home = target.home, .target = java};
    known.ask = ++mods.known_update_asks;
    return known.ask;
}

// The newer versions the sources have of what the home holds. A check that fails offers
// no update; the installed item stays as it is.
InstalledUpdatesChecked check_updates(std::string instance, std::uint64_t ask, TargetHome const& target,
                                      std::vector<InstalledEntry> entries, std::vector<std::string> missing) {
    InstalledUpdatesChecked checked{.instance = std::move(instance), .ask = ask};
    browser::sources::OwnIndexSource own;
    browser::sources::ModrinthSource modrinth;
    for (auto const& entry : entries) {
        Result<std::optional<browser::sources::SourceVersion>> newer = std::nullopt;
        if (entry.source == browser::SourceId::Varneth) {
            newer = browser::installs::check_pack_update(own, entry);
        } else if (entry.source == browser::SourceId::Modrinth && target.java) {
            newer = browser::installs::find_update(modrinth, loaders::content_target(*target.java), entry);
        } else if (entry.source == browser::SourceId::Modrinth &&
                   std::find(missing.begin(), missing.end(), entry.file) == missing.end()) {
            newer = browser::installs::check_pack_update(modrinth, entry);
        }
        if (newer && *newer) {
            checked.updates.emplace_back(static_cast<std::uint8_t>(entry.source), entry.project, (*newer)->version_number);
        }
    }
    checked.entries = std::move(entries);
    checked.missing = std::move(missing);
    return checked;
}

// The home's installed list, then the newer versions its sources have of what it holds.
void read_installed_later(ModsPageState& mods, ModsWindow const& window, std::string instance, TargetHome target) {
    mods.installed_reading = true;
    auto ask = begin_known_updates(mods, instance, target);
    auto started = window.start([send = window.send, instance, target = std::move(target), ask,
                                 known = mods.native_key, read = ++mods.installed_reads] {
        auto const& home = target.home;
        auto entries = browser::read_installed(home);
        auto missing = missing_files(home, entries);
        ModsInstalledListed listed{.instance = instance,
                                    .read = read,
                                    .entries = entries,
                                    .missing = missing,
                                    .chosen_versions = mod_index::read_chosen_versions(home)};
        listed.switches = read_switches(target, entries);
        // A Java instance has no native records; its empty text is no Varneth home's.
        auto key = target.java ? std::string() : browser::github::collect_instance_mods(home);
        if (key != known) {
            if (!target.java) listed.native_records = browser::github::native_mod_records(home, entries);
            listed.native_key = std::move(key);
        }
        if (!target.java) listed.package_without_native_code = has_package_without_native_code(home, entries);
        for (auto& world : worlds::list_worlds(home)) listed.worlds.emplace_back(std::move(world.path), std::move(world.name));
        if (!send(std::move(listed))) {
            return;
        }
        send(check_updates(instance, ask, target, std::move(entries), std::move(missing)));
    });
    // Without a thread the list stays unread, and the next frame asks again.
    if (!started) {
        mods.installed_reading = false;
        mods.known_updates.erase(instance);
    }
}

// Varneth's index may have withdrawn a file the home holds: such mods are switched off
// and the page says which, once per target it begins to follow. Only a home with
// registry entries loads the index.
void apply_takedowns_later(ModsWindow const& window, std::string instance, fs::path home) {
    best_effort(window.start([send = window.send, instance = std::move(instance), home = std::move(home)] {
        auto entries = browser::read_installed(home);
        if (std::none_of(entries.begin(), entries.end(),
                         [](InstalledEntry const& entry) { return entry.source == browser::SourceId::Varneth; })) {
            return;
        }
        auto index = mod_index::load_mod_index();
        if (!index) return;
        auto sentences = browser::installs::apply_index_takedowns(**index, home);
        if (!sentences.empty()) send(ModsIndexTakedowns{instance, std::move(sentences)});
    }));
}

std::string joined_titles(std::vector<InstalledEntry> const& entries) {
    std::string names;
    for (auto const& entry : entries) names += (names.empty() ? "" : ", ") + entry.title;
    return names;
}

browser::ContentKind content_kind_of(ProjectKind kind) {
    switch (kind) {
        case ProjectKind::ResourcePack: return browser::ContentKind::ResourcePack;
        case ProjectKind::Modpack: return browser::ContentKind::Modpack;
        case ProjectKind::Mod: return browser::ContentKind::Mod;
        case ProjectKind::Shader: return browser::ContentKind::ShaderPack;
        case ProjectKind::DataPack: return browser::ContentKind::DataPack;
    }
    return browser::ContentKind::Mod;
}

// The sentence after content went into Varneth's data folder, by what it installed.
std::string installed_content_sentence(SourceProject const& result, std::vector<InstalledEntry> const& entries,
                                       std::string const& instance) {
    auto names = joined_titles(entries);
    bool native = std::any_of(entries.begin(), entries.end(), [](InstalledEntry const& entry) {
        return browser::is_native_mod_package_path(entry.file);
    });
    if (native) {
        return i18n::tr_with("Installed {mods} into {instance}. Build to play with it.",
                             {{"mods", names}, {"instance", instance}});
    }
    if (result.kind != ProjectKind::Mod) {
        auto source = result.source == SourceNumber::Varneth ? browser::ContentSource::VarnethIndex
                                                             : browser::ContentSource::Modrinth;
        return browser::installed_pack_message(content_kind_of(result.kind), source, names);
    }
    if (result.source == SourceNumber::Modrinth) {
        auto text = i18n::tr_with("Ported {mods} into varneth-mods and turned on (Options > Mods in the game).",
                                  {{"mods", names}});
        if (!entries.empty() && entries.back().verdict == "Partly") {
            text += " " + std::string(i18n::tr("What didn't port is listed under Installed."));
        }
        return text;
    }
    return i18n::tr_with(
        "Installed {mods} into varneth-mods and turned it on, checksum checked (Options > Mods in the game).",
        {{"mods", names}});
}

// The install itself, on the job's thread, while it holds the home's lock.
Result<std::string> run_install(SourceProject const& result, TargetHome const& target, bool wide,
                                std::optional<mods_state::TargetWorld> const& world,
                                browser::installs::Progress const& progress, std::string const& instance) {
    auto handler = browser::sources::pick_kind_handler(result.source);
    if (!handler) {
        return fail("{}", i18n::tr_with("{source} isn't set up.",
                                        {{"source", std::string(browser::sources::source_name(result.source))}}));
    }
    auto refused = [] { return fail("{}", i18n::tr("This pack cannot be installed in the selected instance.")); };
    bool own_profile_or_world = result.source == SourceNumber::Varneth &&
                                (result.kind == ProjectKind::Modpack || result.kind == ProjectKind::DataPack);
    if (target.java && !own_profile_or_world) {
        if (result.source != SourceNumber::Modrinth ||
            (result.kind != ProjectKind::ResourcePack && result.kind != ProjectKind::Mod)) {
            return refused();
        }
        auto entries = TRY(browser::installs::install_java_content(*handler, *target.java, result, target.home, progress));
        return i18n::tr_with("Installed {mods}, checksums checked.", {{"mods", joined_titles(entries)}});
    }
    if (result.kind == ProjectKind::Modpack) {
        if (result.source == SourceNumber::Varneth) {
            auto pack = TRY(browser::installs::install_mod_content(result, data_location::varneth_home(), progress));
            // The picture goes where the instance list reads an instance's own picture.
            if (result.icon_url) mod_images::adopt_pack_icon(data_location::launcher_home(), pack.folder, *result.icon_url);
            std::string mods;
            for (auto const& mod : pack.mods) mods += (mods.empty() ? "" : ", ") + mod;
            // A pack of overrides only lists no mods; "with , each checked" would read as broken.
            if (mods.empty()) {
                return i18n::tr_with("Installed {pack} {version} as its own profile, checksum checked. Play it from "
                                     "the list above.",
                                     {{"pack", pack.title}, {"version", pack.version}});
            }
            return i18n::tr_with(
                "Installed {pack} {version} as its own profile with {mods}, each checked. Play it from the list above.",
                {{"pack", pack.title}, {"version", pack.version}, {"mods", mods}});
        }
        // The pack file is kept in the ports' downloads, beside the ports made from it.
        auto file = TRY(browser::installs::fetch_modpack(
            *handler, result, data_location::varneth_home() / "ports" / "downloads", progress));
        // Imported and ported in one go, so the pack is playable when the job lands.
        auto summary = TRY(port::runs::install_ported_modpack(
            file, {}, [&](std::string const& line) { if (progress) progress(line, 1.0f, {}); }));
        if (result.icon_url) mod_images::adopt_pack_icon(data_location::launcher_home(), summary.folder, *result.icon_url);
        return port::runs::ported_summary_text(summary) + " " + std::string(i18n::tr("Play it from the list above."));
    }
    if (result.kind == ProjectKind::DataPack) {
        if (!world) return fail("{}", i18n::tr("Pick the world the data pack goes into first."));
        auto added = TRY(browser::installs::fetch_datapack(*handler, result, wide, world->path, progress));
        return i18n::tr_with("Put {pack} {version} in {world}'s data packs, checksum checked: the game turns it on when "
                             "the world opens. {coverage}",
                             {{"pack", result.title}, {"version", added.version}, {"world", world->name},
                              {"coverage", browser::installs::pack_runs_line(added.contents)}});
    }
    auto entries = TRY(browser::installs::install_pack(*handler, result, wide, target.home, progress));
    return installed_content_sentence(result, entries, instance);
}

// A Modrinth resource pack into a Varneth home is planned before anything is
// downloaded, so that one whose features need optional Java mods can ask first.
bool needs_install_review(SourceProject const& result, TargetHome const& target) {
    return !target.java && result.source == SourceNumber::Modrinth && result.kind == ProjectKind::ResourcePack;
}

// The plan of such a pack, once the player agreed to what it leaves out (none when the
// player said no); asked on the job's worker without the install lock, so nothing else
// waits on the answer.
Result<std::optional<browser::installs::PackPlan>> review_pack_install(SourceProject const& result, bool wide,
                                                                       std::string const& instance,
                                                                       ModsWindow const& window) {
    browser::sources::ModrinthSource source;
    auto plan = TRY(browser::installs::plan_pack_install(source, result, TRY(source.versions(result)), wide));
    if (plan.optional_java_mods && !plan.items.empty()) {
        auto const& requested = plan.items.back();
        if (!window.confirm_install(requested.project.title, requested.version.version_number, instance,
                                    browser::installs::optional_java_mods_note())) {
            return std::nullopt;
        }
    }
    return plan;
}

// The project page's verdict of a Modrinth resource pack: the fit and notes of its
// planned install (its dependencies and their optional Java mods checked).
Result<mods_state::InstallCheck> pack_check_of(browser::sources::ContentSource const& source, SourceProject const& project,
                                               std::vector<browser::sources::SourceVersion> const& versions, bool wide) {
    auto plan = TRY(browser::installs::plan_pack_install(source, project, versions, wide));
    using mods_state::Support;
    if (plan.fit.fit == browser::sources::Fit::Refused) return mods_state::InstallCheck{Support::Blocked, plan.note.value_or("")};
    if (plan.note) return mods_state::InstallCheck{Support::Partly, *plan.note};
    return mods_state::InstallCheck{Support::Works, {}};
}

// Runs `body` while holding the home's install lock, taken without waiting.
template <class Body>
ModsJobFinished locked_job(fs::path const& home, ModsJobFinished done, Body body) {
    // Held against a delete of the instance, whose folder a job never makes again.
    auto hold = instances::hold_instance_home(home);
    if (!hold) {
        done.outcome = fail("{}", hold.error());
        done.entries = browser::read_installed(home);
        return done;
    }
    auto lock = mod_package::files::acquire_install_lock(home, mod_package::files::Blocking::No);
    if (std::holds_alternative<mod_package::files::InstallLockBusy>(lock)) {
        done.busy = true;
        done.outcome = fail("{}", wait_sentence());
    } else if (auto* error = std::get_if<std::string>(&lock)) {
        done.outcome = fail("{}", *error);
    } else {
        done.outcome = body();
    }
    done.entries = browser::read_installed(home);
    return done;
}

// Checks every queued result on two workers that take the next one in turn: each jar
// downloaded once (checksum checked) and carried over into the home's check cache, and
// its verdict sent back as it comes. A result whose source has no handler is reported
// as not set up and the others are still checked. Returns when both have finished.
void check_results_in_parallel(std::deque<SourceProject> queue, fs::path const& home, bool wide,
                               std::function<bool(ModsMessage)> const& send) {
    std::mutex lock;
    auto next = [&]() -> std::optional<SourceProject> {
        std::lock_guard held(lock);
        if (queue.empty()) return std::nullopt;
        auto result = std::move(queue.front());
        queue.pop_front();
        return result;
    };
    auto work = [&] {
        auto shader_api = game_shader_api::shader_api_of_version(home);
        while (auto result = next()) {
            auto handler = browser::sources::pick_kind_handler(result->source);
            Result<mods_state::InstallCheck> verdict =
                fail("{}", i18n::tr_with("{source} isn't set up.",
                                         {{"source", std::string(browser::sources::source_name(result->source))}}));
            std::vector<std::string> ports, skipped;
            if (handler) {
                auto checked = browser::installs::pick_and_check(*handler, *result, wide, home, {});
                verdict = checked ? Result<mods_state::InstallCheck>(mods_state::check_to_install_check(checked->check))
                                  : Result<mods_state::InstallCheck>(fail("{}", checked.error()));
                if (checked) {
                    ports = checked->check.ports;
                    skipped = checked->check.skipped;
                }
            }
            // A window that is gone wants no more answers.
            if (!send(ResultChecked{static_cast<std::uint8_t>(result->source), result->id, std::move(verdict),
                                            std::move(ports), std::move(skipped)})) {
                std::lock_guard held(lock);
                queue.clear();
            }
        }
    };
    std::jthread second(work);
    work();
}

// The Java mods of the results that have no verdict yet are checked on a thread of
// their own, which shares them out to two workers.
void check_jars_later(ModsPageState& mods, ModsContext const& context) {
    std::deque<SourceProject> waiting;
    for (auto const& result : mods.results) {
        if (!mods_state::needs_jar_check(mods, result)) continue;
        std::pair key{static_cast<std::uint8_t>(result.source), result.id};
        if (mods.jar_checks.contains(key)) continue;
        mods.jar_checks[key] = mods_state::JarCheck{};
        waiting.push_back(result);
    }
    if (waiting.empty()) return;
    auto started = context.window.start([send = context.window.send, waiting, home = context.target.home,
                                         wide = mods.show_everything] {
        check_results_in_parallel(waiting, home, wide, send);
    });
    if (!started) {
        for (auto const& result : waiting) {
            mods.jar_checks[{static_cast<std::uint8_t>(result.source), result.id}] =
                mods_state::JarCheck{mods_state::JarCheck::State::Failed, {}, started.error()};
        }
    }
}

ModsApplied land_job(ModsPageState& mods, ModsContext const& context, ModsJobFinished& done,
                     std::chrono::steady_clock::time_point now) {
    ModsApplied applied;
    if (done.removal) {
        mods.removing.reset();
        hold_change_job(mods);
        if (!done.busy) mods.armed_removal.reset();
    } else {
        mods.installing_id.reset();
        hold_change_job(mods);
        mods.status_text.clear();
        mods.job_log.clear();
        // A data pack may have gone into the world whose packs the worlds tab shows.
        applied.world_datapacks = true;
        // "Play it from the list above": the new profile is listed on the next frame.
        applied.side_lists = done.side_lists;
    }
    if (done.outcome) {
        mods.page_message.reset();
        glass_toast::show(*done.outcome, now);
    } else if (done.busy || done.canceled || done.title.empty()) {
        // The window's own sentences: another job holds the folder, the player said no,
        // or the update's summary of what it updated and what it left behind.
        mods.page_message = done.outcome.error();
    } else if (done.removal) {
        mods_failure(mods, i18n::tr_with("Couldn't remove {name}.", {{"name", done.title}}), done.outcome.error());
    } else {
        mods_failure(mods, i18n::tr_with("Couldn't install {name}.", {{"name", done.title}}), done.outcome.error());
    }
    // What the job changed is checked for updates afresh: by the page for the instance it
    // follows, else when the Home page shows that instance again.
    mods.known_updates.erase(done.instance);
    if (mods.synced_instance == done.instance) {
        mods.installed = std::move(done.entries);
        mods.installed_loaded = true;
        read_installed_later(mods, context.window, done.instance, context.target);
    }
    return applied;
}

// `VARNETH_LAUNCHER_PROJECT` opens the listed result of that id or slug once in the
// process, as soon as it is listed.
std::atomic<bool> s_named_project_opened = false;

void open_named_project(ModsPageState& mods, ModsContext const& context) {
    if (mods.project_view || s_named_project_opened.load()) return;
    auto named = base::env_value("VARNETH_LAUNCHER_PROJECT");
    if (!named || named->empty()) return;
    for (auto const& result : mods.results) {
        if (result.id != *named && result.slug != *named) continue;
        s_named_project_opened = true;
        auto copy = result;
        load_project_page(mods, context, copy);
        return;
    }
}

constexpr int k_picture_workers = 4;

// The cached picture decoded for the window; an older copy stands in when a fresh one
// can't be had (a failed fetch leaves it as it was).
std::shared_ptr<ui::ImageData const> fetch_picture(fs::path const& home, std::string const& url, std::uint32_t size) {
    auto path = mod_images::fetch_cached_image(home, url, size);
    auto file = path ? std::optional(*path) : mod_images::cached_image_path(home, url, size);
    if (!file) return nullptr;
    auto bytes = base::read_whole_file(*file, mod_images::k_largest_reply);
    if (!bytes) return nullptr;
    auto decoded = ui::image::decode({reinterpret_cast<std::uint8_t const*>(bytes->data()), bytes->size()},
                                     ui::next_image_id(), {.max_side = size});
    if (!decoded) return nullptr;
    return std::make_shared<ui::ImageData const>(std::move(*decoded));
}

}  // namespace

bool reset_check_marks(ModsPageState& mods, ModsContext const& context) {
    auto generation = game_shader_api::shader_api_generation();
    if (generation == mods.check_cache_generation) return false;
    mods.check_cache_generation = generation;
    // A verdict made before the game said which shader API it serves, or while it served
    // another, may be wrong now; checks still running keep their place and land as usual.
    auto& checks = mods.jar_checks;
    std::erase_if(checks, [](auto const& entry) { return entry.second.state != mods_state::JarCheck::State::Pending; });
    check_jars_later(mods, context);
    return true;
}

void refresh_mods_results(ModsPageState& mods, ModsContext const& context, std::optional<std::uint64_t> offset,
                          KeepRows keep) {
    if (offset) {
        if (!mods.last_query) return;
        mods.last_query->offset = *offset;
        begin_mods_search(mods, context, *mods.last_query);
        return;
    }
    mods.last_query = mods_state::mods_query_from_state(mods);
    if (keep == KeepRows::No) {
        mods.results.clear();
        ++mods.results_version;
        mods.next_offset.reset();
        ui::reset_list(mods.results_list);
    }
    begin_mods_search(mods, context, *mods.last_query);
}

void select_mods_kind(ModsPageState& mods, ModsContext const& context, ProjectKind kind) {
    if (mods.kind == kind) return;
    mods.kind = kind;
    mods.source = mods_state::source_for_kind(kind);
    mods_state::reset_mods_page(mods);
    // Data packs go into a world: the world list is read again, since worlds may have
    // been made or removed while another kind was shown.
    if (kind == ProjectKind::DataPack && mods.synced_instance) {
        std::vector<mods_state::TargetWorld> listed;
        for (auto& world : worlds::list_worlds(context.target.home)) {
            listed.push_back({std::move(world.path), std::move(world.name)});
        }
        mods_state::land_worlds(mods, std::move(listed));
    }
    refresh_mods_results(mods, context, std::nullopt, KeepRows::No);
}

void show_modpacks(ModsPageState& mods, ModsContext const& context) {
    if (mods.kind == ProjectKind::Modpack) return;
    mods.kind = ProjectKind::Modpack;
    mods.source = mods_state::source_for_kind(ProjectKind::Modpack);
    mods_state::reset_mods_page(mods);
    // The search waits for the installed list, whose arrival starts it otherwise.
    if (mods.installed_loaded) refresh_mods_results(mods, context, std::nullopt, KeepRows::No);
}

void sync_mods_target(ModsPageState& mods, ModsContext const& context) {
    auto const& id = context.target.id;
    auto const& target = context.target;
    auto java = mods_target_of(target.java);
    // The editor can move the followed instance's folder or change its game version or
    // loader: the page then searches and checks installs for the game it plays now.
    if (mods.synced_instance == id && mods.target_home == target.home && mods.target == java) {
        // The same target whose list was marked unread (a game ended, updates landed)
        // reads it again.
        if (!mods.installed_loaded && !mods.installed_reading) read_installed_later(mods, context.window, id, target);
        return;
    }
    bool switched = mods.synced_instance.has_value();
    mods.synced_instance = id;
    mods.target = std::move(java);
    mods.target_home = target.home;
    mods.installed.clear();
    mods.switches.clear();
    mods.native_records.clear();
    mods.native_key.reset();
    mods.missing_files.clear();
    mods.installed_loaded = false;
    mods.armed_removal.reset();
    mods.jar_checks.clear();
    if (switched) mods_state::reset_mods_page(mods);
    apply_takedowns_later(context.window, id, target.home);
    read_installed_later(mods, context.window, id, target);
}

void check_known_updates(ModsPageState& mods, ModsContext const& context) {
    auto const& target = context.target;
    if (known_updates_of(mods, target.id, target.home, mods_target_of(target.java))) return;
    auto ask = begin_known_updates(mods, target.id, target);
    auto started = context.window.start([send = context.window.send, ask, target] {
        auto entries = browser::read_installed(target.home);
        auto missing = missing_files(target.home, entries);
        send(check_updates(target.id, ask, target, std::move(entries), std::move(missing)));
    });
    // Without a thread nothing was asked, and the next frame asks again.
    if (!started) mods.known_updates.erase(target.id);
}

Asked install_item(ModsPageState& mods, ModsContext const& context, SourceProject const& result, bool native_allowed) {
    // One job at a time: the page shows the running one and dims every other install.
    if (mods.installing_id || mods.removing) return Asked::Nothing;
    if (mods.target && mods_state::install_check(mods, result).support == mods_state::Support::Blocked) {
        mods.page_message = std::string(i18n::tr("This pack cannot be installed in the selected instance."));
        return Asked::Nothing;
    }
    // Native code runs with the player's full rights: its install waits for the permission,
    // which the prompt at the top of the page asks for.
    if (result.source == SourceNumber::Varneth && !native_allowed &&
        mod_index::is_native_project(result.id).value_or(false)) {
        return Asked::Permission;
    }
    std::optional<mods_state::TargetWorld> world;
    if (result.kind == ProjectKind::DataPack) {
        auto const* chosen = mods_state::chosen_world(mods);
        if (!chosen) {
            mods.page_message = i18n::tr_with(
                "A data pack goes into a world, and {instance} has none yet: create one in the game, then come back.",
                {{"instance", context.target.name}});
            return Asked::Nothing;
        }
        world = *chosen;
    }
    mods.page_message.reset();
    mods.installing_id = result.id;
    hold_change_job(mods);
    // Until the worker reports its first file, the source is being asked.
    mods.status_text = i18n::tr_with("Asking {source}…", {{"source", browser::sources::source_name(result.source)}});
    mods.job_log.clear();
    auto const& target = context.target;
    ModsJobFinished done{.key = result.id, .title = result.title,
                         .instance = mods.synced_instance.value_or(target.id),
                         .side_lists = result.kind == ProjectKind::Modpack};
    auto started = context.window.start([window = context.window, result, target, wide = mods.show_everything, world, done,
                                         instance = target.name]() mutable {
        auto shader_api = game_shader_api::shader_api_of_version(target.home);
        // Every report is sent: the line names the file and its place among the pack's
        // files, and the fraction is that of the whole install.
        auto progress = [&](std::string const& label, float fraction, browser::installs::FilePlace place) {
            auto step = mods_state::install_step(label, fraction, place.index, place.count);
            window.send(ModsInstallProgress{result.id, std::move(step.line), step.fraction});
        };
        std::optional<browser::installs::PackPlan> reviewed;
        if (needs_install_review(result, target)) {
            auto plan = review_pack_install(result, wide, instance, window);
            if (!plan || !*plan) {
                done.canceled = plan.has_value();
                done.outcome = plan ? fail("{}", i18n::tr("Installation canceled.")) : fail("{}", plan.error());
                done.entries = browser::read_installed(target.home);
                window.send(std::move(done));
                return;
            }
            reviewed = std::move(**plan);
        }
        window.send(locked_job(target.home, done, [&]() -> Result<std::string> {
            if (!reviewed) return run_install(result, target, wide, world, progress, instance);
            browser::sources::ModrinthSource source;
            auto entries = TRY(browser::installs::install_reviewed_plan(source, *reviewed, target.home, progress));
            return browser::installed_pack_message(content_kind_of(result.kind), browser::ContentSource::Modrinth,
                                                   joined_titles(entries));
        }));
    });
    if (!started) {
        mods.installing_id.reset();
        hold_change_job(mods);
        mods.status_text.clear();
        mods_failure(mods, i18n::tr_with("Couldn't install {name}.", {{"name", result.title}}), started.error());
    }
    return Asked::Nothing;
}

namespace {

// The update-all job's body: each entry again from its source, in order. A Modrinth
// resource pack of a Varneth home is updated in place, asking first when the update
// would leave out features of optional Java mods.
Result<std::string> update_entries(std::vector<InstalledEntry> const& entries, TargetHome const& target,
                                   std::string const& instance, ModsWindow const& window) {
    std::vector<std::string> updated;
    std::vector<std::string> failed;
    for (auto const& entry : entries) {
        // The title of what was updated; none for an entry already up to date.
        auto outcome = [&]() -> Result<std::optional<std::string>> {
            auto number = static_cast<SourceNumber>(static_cast<int>(entry.source));
            auto handler = browser::sources::pick_kind_handler(number);
            if (!handler) {
                return fail("{}", i18n::tr_with("{source} isn't set up.",
                                                {{"source", std::string(browser::sources::source_name(number))}}));
            }
            if (!target.java && entry.source == browser::SourceId::Modrinth && entry.kind == browser::EntryKind::ResourcePack) {
                auto review = window.confirm_pack_update(entry.title, instance);
                auto installed = TRY(browser::installs::update_pack(
                    *handler, entry, target.home,
                    [&](browser::sources::SourceVersion const& version, std::string const& warning) {
                        return review(version.version_number, warning);
                    },
                    {}));
                if (installed.empty()) return std::optional<std::string>();
                return std::optional<std::string>(entry.title);
            }
            auto project = TRY(handler->project(entry.project));
            // The installed list and the listings share one order of kinds.
            auto kind = static_cast<ProjectKind>(static_cast<int>(entry.kind));
            auto refused = [] { return fail("{}", i18n::tr("This pack cannot be installed in the selected instance.")); };
            if (project.kind != kind) return refused();
            if (target.java) {
                bool varneth_only = kind == ProjectKind::Shader ||
                                    (entry.source == browser::SourceId::Varneth &&
                                     (kind == ProjectKind::ResourcePack || kind == ProjectKind::Mod));
                if (varneth_only) return refused();
                TRY(browser::installs::install_java_content(*handler, *target.java, project, target.home, {}));
            } else {
                TRY(browser::installs::install_pack(*handler, project, true, target.home, {}));
            }
            return std::optional<std::string>(entry.title);
        }();
        if (outcome) {
            if (*outcome) updated.push_back(**outcome);
        } else {
            failed.push_back(fmt::format("{}: {}", entry.title, outcome.error()));
        }
    }
    if (updated.empty() && failed.empty()) return std::string(i18n::tr("Already up to date."));
    std::string text;
    if (!updated.empty()) {
        std::string names;
        for (auto const& name : updated) names += (names.empty() ? "" : ", ") + name;
        text = i18n::tr_with("Updated {packs}, checksums checked.", {{"packs", names}});
    }
    if (!failed.empty()) {
        std::string lines;
        for (auto const& line : failed) lines += (lines.empty() ? "" : "\n") + line;
        text += "\n" + i18n::tr_with("Not updated: {packs}", {{"packs", lines}});
    }
    auto trimmed = base::trim_white_space(text);
    if (failed.empty()) return std::string(trimmed);
    return fail("{}", trimmed);
}

}  // namespace

void update_installed(ModsPageState& mods, ModsContext const& context, std::vector<InstalledEntry> entries) {
    if (mods.installing_id || mods.removing || entries.empty()) return;
    mods.installing_id = "all";
    hold_change_job(mods);
    mods.status_text = std::string(i18n::tr("Updating…"));
    mods.job_log.clear();
    mods.page_message.reset();
    auto const& target = context.target;
    ModsJobFinished done{.key = "all", .instance = mods.synced_instance.value_or(target.id)};
    auto started = context.window.start([window = context.window, entries = std::move(entries), target, done] {
        auto shader_api = game_shader_api::shader_api_of_version(target.home);
        window.send(locked_job(target.home, done, [&] { return update_entries(entries, target, target.name, window); }));
    });
    if (!started) {
        mods.installing_id.reset();
        hold_change_job(mods);
        mods.status_text.clear();
        mods_failure(mods, std::string(i18n::tr("Couldn't start the update.")), started.error());
    }
}

void select_mods_source(ModsPageState& mods, ModsContext const& context, SourceNumber source) {
    if (mods.source == source) return;
    mods.source = source;
    mods.show_everything = false;
    mods.jar_checks.clear();
    refresh_mods_results(mods, context, std::nullopt, KeepRows::No);
}

namespace {

Result<std::vector<browser::sources::SourceVersion>> project_versions(SourceProject const& project) {
    auto handler = browser::sources::pick_kind_handler(project.source);
    if (!handler) return fail("{}", i18n::tr(k_no_curseforge));
    return handler->versions(project);
}

}  // namespace

void load_project_page(ModsPageState& mods, ModsContext const& context, SourceProject const& project) {
    mods_state::ProjectView view;
    view.project = project;
    view.generation = ++mods.project_generation;
    // The versions come with the page only where its verdict plans with them: a Modrinth
    // resource pack without a Java Edition target. Every other page loads them once its
    // Versions tab is chosen.
    bool plan = mods_state::plans_pack_check(mods, project);
    view.versions_asked = plan;
    mods.project_view = std::move(view);
    // The list shows every game version's packs, or another game's than the one Varneth
    // plays: the page plans with the versions of every game as well.
    auto const& game = mods.filters.game_version;
    bool wide = mods.show_everything || (game && *game != browser::sources::k_played_version);
    auto started = context.window.start([send = context.window.send, project, generation = mods.project_generation, plan,
                                         wide, home = context.target.home] {
        auto shader_api = game_shader_api::shader_api_of_version(home);
        if (!send(ModsProjectLoaded{generation, browser::sources::project_page(project), std::nullopt})) return;
        if (!plan) return;
        auto versions = project_versions(project);
        std::optional<Result<mods_state::InstallCheck>> check;
        if (versions) {
            check = pack_check_of(*browser::sources::pick_kind_handler(project.source), project, *versions, wide);
        } else {
            check = Result<mods_state::InstallCheck>(fail("{}", versions.error()));
        }
        if (!send(ModsProjectLoaded{generation, std::nullopt, std::move(versions)})) return;
        send(ModsPackChecked{generation, std::move(*check)});
    });
    if (!started) {
        mods.project_view->details = fail("{}", started.error());
        if (plan) {
            mods.project_view->versions = fail("{}", started.error());
            mods.project_view->pack_check = fail("{}", started.error());
        }
    }
}

void choose_project_tab(ModsPageState& mods, ModsContext const& context, std::uint8_t tab) {
    if (!mods.project_view) return;
    auto& view = *mods.project_view;
    view.tab = tab;
    if (tab != k_versions_tab || view.versions_asked) return;
    view.versions_asked = true;
    auto started = context.window.start([send = context.window.send, project = view.project, generation = view.generation,
                                         home = context.target.home] {
        auto shader_api = game_shader_api::shader_api_of_version(home);
        send(ModsProjectLoaded{generation, std::nullopt, project_versions(project)});
    });
    if (!started) view.versions = fail("{}", started.error());
}

void toggle_mods_filters(ModsPageState& mods) {
    mods.filters_open = !mods.filters_open;
    if (mods.filters_open) mods.filter_errors.erase(mods_state::filter_key(mods));
}

void request_filter_options(ModsPageState& mods, ModsWindow const& window) {
    if (!mods.filters_open) return;
    auto key = mods_state::filter_key(mods);
    if (mods.filter_options.contains(key) || mods.filter_errors.contains(key) || mods.filter_requested.contains(key)) return;
    mods.filter_requested.insert(key);
    auto started = window.start([send = window.send, key] {
        auto options = browser::sources::filter_options(static_cast<SourceNumber>(key.first),
                                                        static_cast<ProjectKind>(key.second));
        send(ModsFilterOptions{key.first, key.second, std::move(options)});
    });
    if (!started) {
        mods.filter_requested.erase(key);
        mods.filter_errors[key] = started.error();
    }
}

void confirm_remove(ModsPageState& mods, ModsContext const& context, std::string const& key) {
    if (mods.armed_removal != key) {
        mods.armed_removal = key;
        return;
    }
    remove_content(mods, context, key);
}

void remove_content(ModsPageState& mods, ModsContext const& context, std::string const& key) {
    if (mods.installing_id || mods.removing) {
        mods.page_message = wait_sentence();
        return;
    }
    // Only an item of the target's installed list is ever removed.
    auto found = std::find_if(mods.installed.begin(), mods.installed.end(),
                              [&](InstalledEntry const& entry) { return mods_state::removal_key(entry) == key; });
    if (found == mods.installed.end()) {
        mods.armed_removal.reset();
        return;
    }
    mods.removing = key;
    hold_change_job(mods);
    auto const& target = context.target;
    hold_change_job(mods);
    ModsJobFinished done{.key = key, .removal = true, .title = found->title,
                         .instance = mods.synced_instance.value_or(target.id)};
    // The files go on a worker under the install lock, so a large removal never stalls the window.
    auto started = context.window.start([send = context.window.send, target, key, done] {
        send(locked_job(target.home, done, [&]() -> Result<std::string> {
            auto removed = target.java ? TRY(browser::installs::remove_java_content(target.home, key))
                                       : TRY(browser::installs::remove_installed(target.home, key));
            return i18n::tr_with("Removed {name}.", {{"name", removed.title}});
        }));
    });
    if (!started) {
        mods.removing.reset();
        hold_change_job(mods);
        hold_change_job(mods);
        mods_failure(mods, i18n::tr_with("Couldn't remove {name}.", {{"name", done.title}}), started.error());
    }
}


namespace {

// A code-host install goes with its origin; any other native mod is its file, which
// leaves the selected list with it.
Result<void> remove_installed_native(fs::path const& home, browser::github::ModFileEntry const& row) {
    if (row.origin && row.key == "varneth-native-mods/" + row.id + ".vmod") {
        TRY(browser::github::remove_github_bundle(home, row.id, true));
        return {};
    }
    TRY(tab_state::delete_content_file(home, row.key));
    InstalledEntry listed;
    listed.file = row.key;
    if (auto line = browser::mod_key_from_install_path(listed)) {
        TRY(browser::set_in_mods_list(home, *line, browser::ModsListChange::Remove));
    }
    return {};
}

}  // namespace

void confirm_remove_native(ModsPageState& mods, ModsContext const& context, std::string const& key) {
    auto armed = "native:" + key;
    if (mods.armed_removal != armed) {
        mods.armed_removal = armed;
        return;
    }
    if (mods.installing_id || mods.removing) {
        mods.page_message = wait_sentence();
        return;
    }
    // Only a record the page listed is ever removed, and only inside its mod folder.
    auto found = std::find_if(mods.native_records.begin(), mods.native_records.end(),
                              [&](auto const& record) { return record.key == key; });
    if (found == mods.native_records.end() || !browser::is_content_folder(key)) {
        mods.armed_removal.reset();
        return;
    }
    mods.removing = armed;
    hold_change_job(mods);
    hold_change_job(mods);
    auto record = *found;
    ModsJobFinished done{.key = armed, .removal = true, .title = record.id,
                         .instance = mods.synced_instance.value_or(context.target.id)};
    auto started = context.window.start([send = context.window.send, home = context.target.home, record, done] {
        send(locked_job(home, done, [&]() -> Result<std::string> {
            TRY(remove_installed_native(home, record));
            return i18n::tr_with("Removed {name}.", {{"name", record.id}});
        }));
    });
    if (!started) {
        mods.removing.reset();
        hold_change_job(mods);
        hold_change_job(mods);
        mods_failure(mods, i18n::tr_with("Couldn't remove {name}.", {{"name", done.title}}), started.error());
    }
}

void follow_native_records(ModsPageState& mods) {
    if (mods.kind != ProjectKind::Mod || mods.target || !mods.target_home || !mods.installed_loaded) return;
    auto const& home = *mods.target_home;
    auto key = browser::github::collect_instance_mods(home);
    if (key == mods.native_key) return;
    mods.native_records = browser::github::native_mod_records(home, mods.installed);
    mods.package_without_native_code = has_package_without_native_code(home, mods.installed);
    mods.native_key = std::move(key);
    ui::reset_list(mods.installed_list);
}

void reload_installed(ModsPageState& mods, ModsContext const& context) {
    if (!mods.synced_instance) return;
    read_installed_later(mods, context.window, *mods.synced_instance, context.target);
}

Asked toggle_content(ModsPageState& mods, ModsContext const& context, InstalledEntry const& entry, bool native_allowed) {
    if (!mods.switches.contains(entry.project)) return Asked::Nothing;
    if (mods.installing_id || mods.removing) {
        mods.page_message = wait_sentence();
        return Asked::Nothing;
    }
    auto const& target = context.target;
    // A switch during an install or removal is refused, not queued.
    auto guard = mod_package::files::try_acquire_install_lock(target.home);
    if (!guard) {
        mods.page_message = wait_sentence();
        return Asked::Nothing;
    }
    bool on = false;
    Result<void> switched;
    if (target.java) {
        on = browser::content_enabled(target.home, entry);
        switched = browser::installs::set_content_enabled(target.home, entry, !on);
    } else {
        auto key = browser::mod_key_from_install_path(entry);
        if (!key) return Asked::Nothing;
        on = mod_package::files::read_mods_list(target.home, *key);
        if (!on && browser::is_native_mod_package_path(entry.file) && !native_allowed) {
            // Allow switches it on through here again, Cancel takes the key out.
            return Asked::Permission;
        }
        // A file the index has withdrawn stays off: switching it on would bring back
        // what was taken down. Only an index already read is asked; the switch never
        // waits for the network.
        if (!on) {
            if (auto index = mod_index::cached_mod_index()) {
                std::string_view digest;
                if (auto at = entry.checksum.find("SHA-256:"); at != std::string::npos) {
                    digest = std::string_view(entry.checksum).substr(at + std::string_view("SHA-256:").size());
                }
                if (auto const* withdrawn = mod_package::index::find_withdrawal(*index, entry.project, digest)) {
                    // The index's reason is its own text, as it gave it.
                    mods.page_message = i18n::tr_with("{title} was taken down: {reason}",
                                                      {{"title", entry.title}, {"reason", withdrawn->reason}});
                    return Asked::Nothing;
                }
            }
        }
        switched = browser::set_in_mods_list(target.home, *key,
                                             on ? browser::ModsListChange::Remove : browser::ModsListChange::Add);
    }
    if (!switched) {
        auto sentence = on ? i18n::tr_with("Couldn't turn {title} off.", {{"title", entry.title}})
                           : i18n::tr_with("Couldn't turn {title} on.", {{"title", entry.title}});
        mods_failure(mods, std::move(sentence), switched.error());
        return Asked::Nothing;
    }
    mods.switches[entry.project] = !on;
    mods.page_message = on ? i18n::tr_with("{title} is off. The game reads this when it starts.", {{"title", entry.title}})
                           : i18n::tr_with("{title} is on. The game reads this when it starts.", {{"title", entry.title}});
    return Asked::Nothing;
}

std::shared_ptr<ui::ImageData const> cached_picture(ModsPageState& mods, ModsWindow const& window, std::string const& url,
                                                    std::uint32_t size) {
    std::pair key{url, size};
    if (auto const* found = mods.pictures.find(key)) return *found;
    mods.pictures.put(key, nullptr);
    if (mod_images::image_source_refusal(url)) return nullptr;
    if (!mods.picture_queue) {
        auto queue = std::make_shared<mods_state::PictureQueue>();
        for (int i = 0; i < k_picture_workers; ++i) {
            auto started = window.start([requests = queue->requests, send = window.send] {
                auto home = data_location::launcher_home();
                while (auto request = requests->next()) {
                    auto picture = fetch_picture(home, request->first, request->second);
                    if (!send(ModsPictureLoaded{request->first, request->second, std::move(picture)})) return;
                }
            });
            // Fewer workers serve the queue more slowly; with none, pictures stay letters.
            if (!started && i == 0) return nullptr;
            if (!started) break;
        }
        mods.picture_queue = std::move(queue);
    }
    {
        std::lock_guard lock(mods.picture_queue->requests->mutex);
        mods.picture_queue->requests->waiting.push_back(std::move(key));
    }
    mods.picture_queue->requests->wake.notify_one();
    return nullptr;
}

std::shared_ptr<ui::ImageData const> view_picture(ModsPageState const& mods, ModsWindow const& window, std::string const& url,
                                                  std::uint32_t size) {
    if (auto const* found = mods.pictures.find({url, size})) return *found;
    window.send(ModsPictureWanted{url, size});
    return nullptr;
}

void show_mod_auto_updates(ModsPageState& mods, std::vector<std::string> const& sentences) {
    if (sentences.empty()) return;
    // Said on the mods page; its installed list is read again to show the new files.
    std::string text;
    for (auto const& sentence : sentences) text += (text.empty() ? "" : "\n") + sentence;
    mods.page_message = std::move(text);
    mods_state::mark_installed_unread(mods);
}

ModsApplied apply(ModsPageState& mods, ModsContext const& context, ModsMessage message,
                  std::chrono::steady_clock::time_point now) {
    if (auto* updated = std::get_if<ModsAutoUpdated>(&message)) {
        show_mod_auto_updates(mods, updated->sentences);
        return {};
    }
    if (auto* taken = std::get_if<ModsIndexTakedowns>(&message)) {
        if (taken->instance != mods.synced_instance) return {};
        show_mod_auto_updates(mods, taken->sentences);
        // The list being read may predate the switches: a read started now lands after it.
        reload_installed(mods, context);
        return {};
    }
    if (auto* wanted = std::get_if<ModsPictureWanted>(&message)) {
        cached_picture(mods, context.window, wanted->url, wanted->size);
        return {};
    }
    if (auto* pictured = std::get_if<ModsPictureLoaded>(&message)) {
        mods.pictures.put({pictured->url, pictured->size}, std::move(pictured->picture));
        return {};
    }
    if (auto* searched = std::get_if<ModsResults>(&message)) {
        if (searched->generation != mods.search_generation) return {};
        mods.loading = false;
        mods.searched = true;
        if (!searched->page) {
            // A first page that failed leaves no rows of an earlier search beside its
            // error; a later page keeps the rows already listed.
            if (searched->offset == 0) {
                mods.results.clear();
                ++mods.results_version;
                mods.next_offset.reset();
                mods.pages = 0;
                ui::reset_list(mods.results_list);
            }
            mods.error = searched->page.error();
            return {};
        }
        auto& page = *searched->page;
        ++mods.results_version;
        if (searched->offset == 0) {
            mods.hidden_earlier = page.hidden_earlier;
            mods.results = std::move(page.projects);
            mods.pages = 1;
            ui::reset_list(mods.results_list);
        } else {
            for (auto& project : page.projects) mods.results.push_back(std::move(project));
            ++mods.pages;
        }
        for (auto const& project : mods.results) {
            if (project.icon_url) mods.project_icons[{static_cast<std::uint8_t>(project.source), project.id}] = *project.icon_url;
        }
        mods.next_offset.reset();
        if (page.has_more) mods.next_offset = page.next_offset;
        check_jars_later(mods, context);
        open_named_project(mods, context);
        // A browse whose rows are all filtered away would show nothing to scroll for.
        if (mods_state::wants_next_page(mods)) refresh_mods_results(mods, context, mods.next_offset, KeepRows::Yes);
    } else if (auto* checked = std::get_if<ResultChecked>(&message)) {
        auto& check = mods.jar_checks[{checked->source, checked->id}];
        if (!checked->verdict) {
            check = {mods_state::JarCheck::State::Failed, {}, checked->verdict.error()};
        } else {
            check = {mods_state::JarCheck::State::Done, std::move(*checked->verdict), {}, std::move(checked->ports),
                     std::move(checked->skipped)};
        }
    } else if (auto* listed = std::get_if<ModsInstalledListed>(&message)) {
        if (listed->instance != mods.synced_instance || listed->read != mods.installed_reads) return {};
        mods.installed_reading = false;
        mods.installed = std::move(listed->entries);
        mods.missing_files = std::move(listed->missing);
        mods.chosen_versions = std::move(listed->chosen_versions);
        mods.switches = std::move(listed->switches);
        mods.package_without_native_code = listed->package_without_native_code;
        if (listed->native_key) {
            mods.native_key = std::move(listed->native_key);
            mods.native_records = std::move(listed->native_records);
            ui::reset_list(mods.installed_list);
        }
        std::vector<mods_state::TargetWorld> worlds;
        for (auto& [path, name] : listed->worlds) worlds.push_back({std::move(path), std::move(name)});
        mods_state::land_worlds(mods, std::move(worlds));
        mods.installed_loaded = true;
    } else if (auto* offered = std::get_if<ModsFilterOptions>(&message)) {
        std::pair key{offered->source, offered->kind};
        // A failure is shown in the panel; opening the panel again asks anew.
        mods.filter_requested.erase(key);
        if (offered->options) {
            mods.filter_options[key] = std::move(*offered->options);
        } else {
            mods.filter_errors[key] = offered->options.error();
        }
    } else if (auto* loaded = std::get_if<ModsProjectLoaded>(&message)) {
        auto& view = mods.project_view;
        if (!view || view->generation != loaded->generation) return {};
        if (loaded->details) view->details = std::move(*loaded->details);
        if (loaded->versions) {
            view->versions = std::move(*loaded->versions);
            ui::reset_list(view->versions_list);
        }
    } else if (auto* planned = std::get_if<ModsPackChecked>(&message)) {
        auto& view = mods.project_view;
        if (!view || view->generation != planned->generation) return {};
        view->pack_check = std::move(planned->check);
    } else if (auto* checked = std::get_if<InstalledUpdatesChecked>(&message)) {
        auto found = mods.known_updates.find(checked->instance);
        if (found == mods.known_updates.end() || found->second.ask != checked->ask) return {};
        auto& known = found->second;
        known.installed = std::move(checked->entries);
        known.missing_files = std::move(checked->missing);
        known.findings.clear();
        for (auto& [source, project, number] : checked->updates) known.findings[{source, project}] = std::move(number);
        known.checked = true;
    } else if (auto* progress = std::get_if<ModsInstallProgress>(&message)) {
        if (mods.installing_id != progress->id) return {};
        auto percent = static_cast<int>(std::clamp(progress->fraction, 0.0f, 1.0f) * 100);
        mods.status_text = progress->label + "  " + std::to_string(percent) + "%";
        mods_state::push_job_line(mods, progress->label);
    } else if (auto* done = std::get_if<ModsJobFinished>(&message)) {
        return land_job(mods, context, *done, now);
    } else if (auto* line = std::get_if<PortLogLine>(&message)) {
        add_pack_log_line(mods, std::move(line->text));
    } else if (auto* finished = std::get_if<PortFinished>(&message)) {
        mods.pack_job_running.leave();
        // A port names the pack it ran on; an import took its pack from outside.
        bool ported = std::exchange(mods.porting_pack, std::nullopt).has_value();
        if (!finished->port) {
            auto sentence = ported ? std::string(i18n::tr("Couldn't port the pack.")) : std::string(i18n::tr("Couldn't import the pack."));
            mods_failure(mods, std::move(sentence), finished->port.error());
            return {};
        }
        if (!finished->message.empty()) mods.page_message = std::move(finished->message);
        take_finished_port(mods, std::move(*finished->port));
    } else if (auto* listed = std::get_if<PortsListed>(&message)) {
        if (!listed->error.empty() && listed->request == mods.ports_refresh_request) {
            mods_failure(mods, std::string(i18n::tr("Couldn't list the ported packs.")), listed->error);
        }
        take_listed_ports(mods, std::move(listed->ports), listed->request);
    } else if (auto* found = std::get_if<ImportableInstancesFound>(&message)) {
        mods.import_scan_running = false;
        mods.importable_instances = std::move(found->instances);
    } else if (auto* removed = std::get_if<PackRemoved>(&message)) {
        mods.pack_job_running.leave();
        if (!removed->removed) {
            mods_failure(mods, i18n::tr_with("Couldn't remove {name}.", {{"name", removed->title}}), removed->removed.error());
            return {};
        }
        if (!removed->installed) drop_removed_port(mods, removed->name);
        glass_toast::show(i18n::tr_with("Removed {name}.", {{"name", removed->title}}), now);
        // The lists are read again on the next frame: the instances without the pack, and
        // the ports, which may have listed it too.
        return {.side_lists = removed->installed};
    }
    return {};
}

void start_mod_auto_updates(std::vector<instances::Instance> instances, bool enabled, ModsWindow const& window) {
    best_effort(window.start([instances = std::move(instances), enabled, send = window.send] {
        ModsAutoUpdated updated;
        for (auto const& instance : instances) {
            for (auto& sentence : browser::installs::auto_update_instance_mods(
                     instance, enabled, {}, game_shader_api::current_shader_api_for)) {
                updated.sentences.push_back(std::move(sentence));
            }
        }
        if (!updated.sentences.empty()) send(std::move(updated));
    }));
}

}  // namespace varneth::mods_state
