// The root's side of the build panel and the GitHub section (`native_work.hpp`): the
// status, planning and update jobs, the build request with its start decision and the
// parked request, the build thread, and the GitHub section's resolve, install and removal.
#include <algorithm>
#include <cstdio>
#include <fmt/core.h>

#include "base/text.hpp"
#include "content/mod_browser/github/github_bundles.hpp"
#include "content/mod_browser/github/native_records.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/build_state.hpp"
#include "content/native_mods/native_fit.hpp"
#include "content/native_projects/build_mods.hpp"
#include "content/native_projects/native_build.hpp"
#include "content/native_projects/update_offer.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/version_store/version_store.hpp"
#include "services/i18n/i18n.hpp"
#include "window/root/launcher/threads.hpp"
#include "window/root/launcher_render/native_work.hpp"
#include "window/mods/native_permission/native_permission.hpp"

namespace varneth::launcher_render {

namespace fs = std::filesystem;
namespace github = mod_browser::github;
namespace flow = launcher::github_flow;
namespace gm = launcher::github_message;
using launcher::GithubNotice;
using launcher::ModPlanEntry;
using launcher::BuildChoiceEntry;
using launcher::NativeBuildRequest;
using native_panel::panel_instance;

native_panel::NativeReads native_reads(Launcher const& l) { return {l.shared, l.native, l.permission}; }
native_panel::GithubReads github_reads(Launcher const& l) {
    return {native_reads(l), l.github, l.mods.read(), launcher::github_home(l)};
}

namespace {

// The switched-on packages whose native code a build runs (the scan's digest marks them).
std::vector<native_mods::ModRef> turned_on_native_mods(fs::path const& home) {
    auto mods = native_projects::scan_instance_mods(home);
    std::erase_if(mods, [](native_mods::ModRef const& ref) { return !ref.sha256; });
    return mods;
}

// Why the last preparation failed, for the build's refusal and its log.
std::string preparation_reason(Launcher const& launcher) {
    if (!launcher.playing.prepare_notice_details().empty()) return launcher.playing.prepare_notice_details();
    return launcher.playing.prepare_notice().value_or("");
}

// `logged` false leaves the build log alone: it is another build's, or it failed already.
void refuse(Launcher& launcher, std::string text, bool logged = true) {
    auto& native = launcher.native;
    native.build_status.reset();
    native.build_error.reset();
    if (auto appended = logged ? native_mods::append_native_build_log(text) : Result<void>{}; !appended) {
        launcher.build_log.preset = appended.error();
    }
    launcher.build_log.reload = true;
    native.build_refusal = text;
    // The panel shows a refusal as the build's failure: the refusal's text is that failure.
    native.build_error = std::move(text);
}

native_permission::BuildRequest check_form(NativeBuildRequest const& request) {
    native_permission::BuildRequest form;
    form.flag_a = request.back_up_worlds;
    form.target = request.instance;
    if (request.allowed_at) form.first = std::to_string(*request.allowed_at);
    form.base_version = request.base_version;
    form.waited_version = request.version_to_prepare;
    return form;
}

void start_build_thread(Launcher& launcher, instances::Instance instance, std::string base_version,
                        bool back_up_worlds) {
    auto sender = launcher.message_sender();
    auto run = launcher.context.services.run_native_build;
    if (!run) {
        run = [sender](instances::Instance const& instance, std::string const& base, bool back_up,
                       native_mods::NativeBuildProgressSink const& progress) {
            return native_panel::run_window_native_build(instance, base, back_up, progress, sender);
        };
    }
    auto started = launcher::spawn_detached([run, sender, instance = std::move(instance), base = std::move(base_version),
                                             back_up_worlds] {
        // A closed window drops the step.
        auto sink = [&sender](native_mods::NativeBuildProgress const& event) { sender.send(native_panel::window_progress(event)); };
        sender.send(run(instance, base, back_up_worlds, sink));
    });
    if (!started) {
        launcher.native.build_status.reset();
        std::fprintf(stderr, "Varneth: %s\n", started.error().c_str());
        launcher.native.build_error = std::string(i18n::tr("Varneth couldn't start the work: the computer has no thread to spare. Try again."));
    }
}

Result<launcher::UpdateOffer> standard_check(std::filesystem::path const& instance, std::string const& version) {
    auto offer = native_projects::plan_update_offer(instance, version);
    if (!offer) return fail(offer.error().text());
    return launcher::UpdateOffer{offer->version, offer->summary, offer->worlds};
}

void start_check(Launcher& launcher, std::string key, std::filesystem::path home, std::string version) {
    auto& native = launcher.native;
    native.update_offer_cache = launcher::UpdateOfferEntry{key, std::nullopt};
    auto check = launcher.context.services.check_update_offer;
    if (!check) check = standard_check;
    auto sender = launcher.aux_sender();
    auto started = launcher::spawn_detached([sender, check, key, home = std::move(home), version = std::move(version)] {
        auto answer = check(home, version);
        sender.send(launcher::WindowTask{[key, answer = std::move(answer)](Launcher& l) {
            // An answer for a key that was replaced meanwhile is dropped.
            auto& cache = l.native.update_offer_cache;
            if (cache && cache->key == key) cache->answer = answer;
        }});
    });
    if (!started) native.update_offer_cache->answer = fail(started.error());
}

launcher::Sender<launcher::GithubMessage> github_sender(Launcher const& launcher) {
    return launcher::Sender<launcher::GithubMessage>(launcher.github.channel);
}

// Installs the chosen bundles (every one with `all`, else the wanted or the only one).
Result<std::string> install_bundles(std::filesystem::path const& home, github::GitHubSource const& source,
                                    std::vector<github::GitHubBundle> const& bundles,
                                    std::optional<std::string> const& chosen, bool all) {
    auto picked = TRY(github::pick_github_bundles(bundles, chosen, all));
    std::string mods;
    for (auto const& bundle : picked) {
        auto origin = TRY(github::install_github_bundle(home, source, bundle));
        mods += (mods.empty() ? "" : ", ") + origin.id;
    }
    return i18n::tr_with("Installed {mods} from GitHub ({source}). Build it on the Mods page.",
                         {{"mods", mods}, {"source", github::origin_display(source)}});
}

bool working(launcher::GithubSection const& section) { return std::holds_alternative<flow::Working>(section.flow); }

}  // namespace

std::uint8_t instance_native_status(Launcher& launcher, instances::Instance const& instance) {
    auto& native = launcher.native;
    if (!native.request_build) native.request_build = request_native_build;
    if (native.preview_status != 255) return native.preview_status;
    auto version = native_panel::played_version(launcher.shared, instance);
    auto text = native_panel::status_key(instance, version);
    if (native.native_status_cache && *native.native_status_cache->key == text) return native.native_status_cache->status;
    auto key = std::make_shared<std::string const>(std::move(text));
    native.native_status_cache = launcher::NativeStatusEntry{.key = key, .status = 255};
    auto sender = launcher.aux_sender();
    auto started = launcher::spawn_detached([sender, key, home = instance.home, version] {
        auto answer = native_panel::native_status_of(home, version);
        auto left_out = native_panel::left_out_items_of(version);
        sender.send(launcher::WindowTask{[key, answer = std::move(answer), left_out = std::move(left_out)](Launcher& l) mutable {
            // Kept only for the very key it was started with.
            if (!l.native.native_status_cache || l.native.native_status_cache->key != key) return;
            l.native.native_status_cache->status = answer.status;
            l.native.native_status_cache->needs_build = std::move(answer.needs_build);
            l.native.native_status_cache->left_out = std::move(left_out);
        }});
    });
    if (!started) {
        auto answer = native_panel::native_status_of(instance.home, version);
        native.native_status_cache->status = answer.status;
        native.native_status_cache->needs_build = std::move(answer.needs_build);
        native.native_status_cache->left_out = native_panel::left_out_items_of(version);
    }
    return native.native_status_cache->status;
}

std::optional<std::vector<ModPlanEntry>> instance_build_choice(Launcher& launcher) {
    auto& native = launcher.native;
    if (native.preview_choice) return native.preview_choice;
    auto const* instance = panel_instance(launcher.shared);
    if (!instance) return std::nullopt;
    auto base = native_panel::build_base(native_reads(launcher), *instance);
    auto key = native_panel::build_choice_key(native_reads(launcher), *instance, base);
    auto& cache = native.build_choice_cache;
    if (cache && cache->state == BuildChoiceEntry::State::Pending) return std::nullopt;
    if (cache && cache->key == key) {
        if (cache->state == BuildChoiceEntry::State::Ready) return cache->plan;
        return std::nullopt;
    }
    cache = BuildChoiceEntry{key, BuildChoiceEntry::State::Pending, {}};
    auto sender = launcher.aux_sender();
    auto plan_it = [home = instance->home, base] {
        // Planning refuses before touching a file while native mods aren't allowed.
        auto plan = native_projects::plan_installed_mods(home, base);
        return plan ? std::optional(native_panel::plan_entries(*plan)) : std::nullopt;
    };
    auto store = [key](Launcher& l, std::optional<std::vector<ModPlanEntry>> plan) {
        auto& held = l.native.build_choice_cache;
        if (!held || held->key != key) return;
        held->state = plan ? BuildChoiceEntry::State::Ready : BuildChoiceEntry::State::Failed;
        if (plan) held->plan = std::move(*plan);
    };
    auto started = launcher::spawn_detached([sender, plan_it, store] {
        auto plan = plan_it();
        sender.send(launcher::WindowTask{[store, plan = std::move(plan)](Launcher& l) mutable { store(l, std::move(plan)); }});
    });
    if (!started) store(launcher, plan_it());
    if (cache && cache->state == BuildChoiceEntry::State::Ready) return cache->plan;
    return std::nullopt;
}

void ask_update_offer(Launcher& launcher, instances::Instance const& instance, std::uint8_t status, bool building,
                      bool failed) {
    auto const& native = launcher.native;
    if (building || status == 0 || failed || native.preview_offer) return;
    auto ask = native_panel::offer_ask(native_reads(launcher), instance);
    if (!ask) return;
    if (!native.update_offer_cache || native.update_offer_cache->key != ask->key) {
        start_check(launcher, ask->key, instance.home, ask->newer);
    }
}


void prepare_panel(Launcher& launcher) {
    auto const* instance = panel_instance(launcher.shared);
    if (!instance) return;
    auto status = instance_native_status(launcher, *instance);
    if (status == 255) return;
    auto const& native = launcher.native;
    bool same = native.build_instance == instance->id;
    bool building = native.build_status.has_value() && same;
    bool failed = native.build_error && same;
    ask_update_offer(launcher, *instance, status, building, failed);
}


void open_native_consent(Launcher& launcher) {
    launcher.native.pending_build_request.reset();
    auto const* instance = panel_instance(launcher.shared);
    auto home = instance ? instance->home : fs::path();
    std::vector<std::string> keys;
    for (auto const& ref : turned_on_native_mods(home)) keys.push_back(ref.id);
    launcher::permission::BuildInstance asked{.keys = keys, .home = home};
    // Allow asks for the build again, now with the permission: the request kept while
    // the prompt was open, or the instance's build on its own version.
    asked.build = [](Launcher& l) {
        auto pending = std::exchange(l.native.pending_build_request, std::nullopt).value_or(launcher::PendingBuildRequest{});
        request_native_build(l, pending.version, pending.back_up_worlds);
    };
    launcher.permission.native_prompt = std::move(asked);
}

void request_native_build(Launcher& launcher, std::optional<std::string> const& version, bool back_up_worlds) {
    auto& native = launcher.native;
    if (native.build_status) return;
    if (!launcher.shared.settings.native_mods_allowed_at) {
        open_native_consent(launcher);
        native.pending_build_request = launcher::PendingBuildRequest{version, back_up_worlds};
        return;
    }
    launcher.permission.native_prompt.reset();
    native.build_error.reset();
    native.build_failed_mods.clear();
    native.worlds_question.reset();
    native.build_notice.reset();
    launcher.build_log.preset.reset();
    launcher.chrome.update([](frame::ChromeState& chrome) { chrome.build_log_available = true; });
    // The request begins a new build log, unless another build holds it and writes its
    // own there; a log that can't be begun is the log view's error.
    auto begun = native_mods::clear_native_build_log_if_idle();
    if (!begun) launcher.build_log.preset = begun.error();
    bool log_ours = begun && *begun;
    // The build is for the instance settings.json selects now, as the command line's is.
    auto instance = instances::current_instance();
    native.build_instance = instance.id;
    std::optional<std::string> base = version;
    if (!base) {
        base = native_mods::native_build_for(native_panel::played_version(launcher.shared, instance), launcher.shared.installed_versions,
                                             native_mods::IgnoreGiven::No);
    }
    if (!base) {
        refuse(launcher, std::string(i18n::tr("Install Varneth first.")), log_ours);
        return;
    }
    // A broken or missing mod is said here, before anything is prepared or downloaded.
    if (auto checked = native_projects::check_installed_native_mods(instance.home); !checked) {
        refuse(launcher, checked.error(), log_ours);
        return;
    }
    NativeBuildRequest request;
    request.instance = instance.id;
    request.base_version = versions::resolve_version_name(*base);
    request.version_to_prepare = request.base_version;
    auto needs = version_store::native_build_base(request.base_version);
    if (auto const* prepare = std::get_if<version_store::NativeBuildBase::NeedsPreparation>(&needs.state)) {
        request.version_to_prepare = prepare->version;
    }
    request.back_up_worlds = back_up_worlds;
    request.allowed_at = launcher.shared.settings.native_mods_allowed_at;
    request.began_log = log_ours;
    start_build(launcher, std::move(request));
}

void set_build_request(Launcher& launcher, NativeBuildRequest request) {
    auto& native = launcher.native;
    native.pending_build = std::move(request);
    native.build_status = std::string(i18n::tr("Getting ready…"));
    native.parked_check = [](Launcher& l) {
        auto const& parked = *l.native.pending_build;
        bool installing = l.operations.running() && (*l.operations.running() == parked.version_to_prepare ||
                                                *l.operations.running() == parked.base_version);
        if (l.playing.preparing() || installing) return;
        // What it waited for has ended: the data is there, or the preparation failed.
        auto again = *std::exchange(l.native.pending_build, std::nullopt);
        l.native.build_status.reset();
        std::optional<std::pair<std::string, std::string>> failed;
        // A failed preparation leaves its reason in the preparation's own notice: the
        // preparation's words when it said any, else the notice's sentence.
        if (again.preparation_started) failed = std::pair(again.version_to_prepare, preparation_reason(l));
        start_build(l, std::move(again), std::move(failed));
    };
}

void start_build(Launcher& launcher, NativeBuildRequest request, std::optional<std::pair<std::string, std::string>> failed) {
    if (failed) request.preparation_started = false;
    auto all = instances::all_instances();
    auto const* instance = [&]() -> instances::Instance const* {
        for (auto const& entry : all) {
            if (entry.id == request.instance) return &entry;
        }
        return nullptr;
    }();
    std::optional<native_permission::CurrentBuildRequest> current;
    // The plan as the instance and the permission stand now.
    if (instance && launcher.shared.settings.native_mods_allowed_at) {
        auto now = request;
        now.allowed_at = launcher.shared.settings.native_mods_allowed_at;
        current = native_permission::CurrentBuildRequest{check_form(now), std::nullopt, failed, false};
        // Any preparation holds the game data: the build waits for it to end.
        current->preparation_queued = bool(launcher.playing.preparing());
        if (launcher.operations.running()) current->preparing_version = *launcher.operations.running();
    }
    auto ready = [](std::string const& base) {
        return std::holds_alternative<version_store::NativeBuildBase::Ready>(version_store::native_build_base(base).state);
    };
    auto verdict = native_permission::pending_build_check(check_form(request), current, ready);
    if (auto const* stopped = std::get_if<native_permission::verdict::Stopped>(&verdict)) {
        refuse(launcher, stopped->message, request.began_log);
        return;
    }
    if (std::holds_alternative<native_permission::verdict::KeepWaiting>(verdict)) {
        set_build_request(launcher, std::move(request));
        return;
    }
    if (std::holds_alternative<native_permission::verdict::PrepareBase>(verdict)) {
        auto const& prepare = launcher.native.start_preparation;
        if (prepare && prepare(launcher, request.version_to_prepare)) {
            request.preparation_started = true;
            set_build_request(launcher, std::move(request));
            return;
        }
        // Decided once more with the failure, which refuses: a preparation that did not
        // start is never asked for again in a loop.
        auto version = request.version_to_prepare;
        start_build(launcher, std::move(request), std::pair(version, preparation_reason(launcher)));
        return;
    }
    auto& native = launcher.native;
    native.build_status.reset();
    native.build_refusal.reset();
    native_mods::clear_build_cancel();
    native.build_status = std::string(i18n::tr("Starting the build"));
    native.build_progress.reset();
    native.build_stop_requested = false;
    native.build_notice.reset();
    // A first build fetches the pinned compiler before anything compiles; the panel says
    // so, with its size.
    native.first_build_download.reset();
    if (!native_toolchain::installed_rust_toolchain()) native.first_build_download = native_permission::compiler_download_size();
    start_build_thread(launcher, *instance, request.base_version, request.back_up_worlds);
}

void add_github_link(Launcher& launcher) {
    auto place = github::CodeHostPlace::standard();
    auto ref = github::parse_github_url(launcher.github.link.text, place.host.web);
    if (!ref) {
        // Every refusal of the reader is a text that names no GitHub place: the player's
        // own words come back with the forms a link may take.
        launcher.github.notice = GithubNotice{
            true, i18n::tr_with("{link} is not a GitHub link. Use {web}/<owner>/<repo>, or a link to one of its releases, "
                                "branches, tags or commits.",
                                {{"link", base::trim_white_space(launcher.github.link.text)}, {"web", place.host.web}})};
        return;
    }
    ask_github(launcher, *ref, std::nullopt);
}

void ask_github(Launcher& launcher, github::GitHubRef const& ref, std::optional<std::string> key) {
    auto& section = launcher.github;
    if (working(section)) return;
    section.notice.reset();
    section.flow = flow::Working{i18n::tr_with("Asking GitHub about {owner}/{repo}…", {{"owner", ref.owner}, {"repo", ref.repo}})};
    auto started = launcher::spawn_detached([sender = github_sender(launcher), ref, key = std::move(key)] {
        sender.send(gm::Resolved{github::resolve_github_ref(ref, github::CodeHostPlace::standard()), key});
    });
    if (!started) {
        section.flow = flow::Idle{};
        std::fprintf(stderr, "Varneth: %s\n", started.error().c_str());
        section.notice = GithubNotice{true, std::string(i18n::tr("Varneth couldn't start the work: the computer has no thread to spare. Try again."))};
    }
}

void install_from_github(Launcher& launcher, github::GitHubSource const& source) {
    if (!launcher.shared.settings.native_mods_allowed_at) {
        launcher.permission.native_prompt = launcher::permission::InstallFromSource{
            github::origin_display(source), [source](Launcher& l) { install_from_github(l, source); }};
        return;
    }
    auto& section = launcher.github;
    section.flow = flow::Working{i18n::tr_with("Downloading {source}…", {{"source", github::origin_display(source)}})};
    // The download, the checks and the install all run here, off the UI thread; the
    // bundle's listed digest is checked by the download and kept in its origin record.
    auto started = launcher::spawn_detached([sender = github_sender(launcher), home = launcher::github_home(launcher), source] {
        auto place = github::CodeHostPlace::standard();
        auto bundles = github::fetch_github_bundles(source, place);
        if (!bundles) {
            sender.send(gm::DownloadFailed{bundles.error()});
            return;
        }
        // Several mods and nothing saying which: the staged bundles wait for the pick.
        if (bundles->size() > 1) {
            sender.send(gm::BundleReady{source, std::move(*bundles)});
            return;
        }
        auto installed = install_bundles(home, source, *bundles, std::nullopt, false);
        github::remove_github_staging(source, place);
        sender.send(gm::InstallDone{std::move(installed)});
    });
    if (!started) {
        section.flow = flow::Idle{};
        std::fprintf(stderr, "Varneth: %s\n", started.error().c_str());
        section.notice = GithubNotice{true, std::string(i18n::tr("Varneth couldn't start the work: the computer has no thread to spare. Try again."))};
    }
}

void install_github_pick(Launcher& launcher, github::GitHubSource const& source,
                         std::vector<github::GitHubBundle> const& bundles, std::optional<std::string> const& chosen) {
    // The bundles were downloaded and checked when they were staged; the pick only copies
    // them into place, so it runs here and its answer comes on the next frame.
    auto installed = install_bundles(launcher::github_home(launcher), source, bundles, chosen, !chosen);
    github::remove_github_staging(source, github::CodeHostPlace::standard());
    github_sender(launcher).send(gm::InstallDone{std::move(installed)});
    launcher.github.flow = flow::Working{std::string(i18n::tr("Installing…"))};
}

void press_remove(Launcher& launcher, std::string const& id) {
    auto& section = launcher.github;
    if (section.remove_armed != id) {
        section.remove_armed = id;
        return;
    }
    section.remove_armed.reset();
    auto removed = github::remove_github_bundle(launcher::github_home(launcher), id, true);
    if (!removed) {
        std::fprintf(stderr, "Varneth: %s\n", removed.error().c_str());
        section.notice = GithubNotice{true, i18n::tr_with("Couldn't remove {name}.", {{"name", id}})};
    } else {
        section.notice = GithubNotice{false, i18n::tr_with("Removed {name}.", {{"name", id}})};
        section.updates.erase(id);
    }
    launcher.mods.update([](mods_state::ModsPageState& m) { ui::reset_list(m.installed_list); });
    launcher.native.native_status_cache.reset();
}

void prepare_github(Launcher& launcher, ui::Window const& window) {
    auto& section = launcher.github;
    auto home = launcher::github_home(launcher);
    if (!section.updates_home || section.updates_home->lexically_normal() != home.lexically_normal()) {
        section.updates_home = home;
        section.updates.clear();
    }
    section.link_focused = window.focused() == section.link_focus;
}

}  // namespace varneth::launcher_render
