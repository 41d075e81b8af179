// Files dropped on the window, each by its kind: packs into the selected instance, a
// shared instance into an instance of its own on a worker, a Java modpack into the
// Modpacks view's intake, and a sentence for the rest.
#include "base/text.hpp"
#include "content/mod_browser/installs/shared_import.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/removal.hpp"
#include "game/instances/store.hpp"
#include "content/mod_browser/installs/import_kinds.hpp"
#include "game/packs/packs.hpp"
#include "services/i18n/i18n.hpp"
#include "window/root/launcher/dropped_files.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher/threads.hpp"
#include "window/mods/mods_state/pack_jobs.hpp"

namespace varneth::launcher {

namespace {

using Status = instance_form::ImportStatus;
using instance_form::InstancesState;

void notice(Launcher& launcher, Status status, std::string message, std::string details = {}) {
    launcher.instances_state.update([&](InstancesState& state) {
        state.import_status = status;
        state.import_message = std::move(message);
        state.import_details = std::move(details);
    });
}

// The imports' one ticket in the registry, held while any runs: after each change of
// `imports_running`.
void hold_imports_job(Launcher& launcher) {
    launcher.jobs.hold(launcher.imports_job, launcher.instances_state.read().imports_running > 0, long_jobs::Touches::DataFolder);
}

// The card over the pages says which file could not be imported, in the player's words,
// and under it what the step that refused the file said.
void import_failed(Launcher& launcher, std::string_view sentence, std::filesystem::path const& path, std::string why) {
    notice(launcher, Status::Failure, i18n::tr_with(sentence, {{"name", base::utf8_lossy(path.filename().string())}}), std::move(why));
}

// A shared file's import has ended: a new instance is listed, selected and shown on
// Home; a failure leaves the list and the selection as they were.
void on_import_done(Launcher& launcher, Result<mod_browser::installs::SharedImport> imported) {
    launcher.instances_state.update([](InstancesState& state) {
        if (state.imports_running > 0) --state.imports_running;
    });
    hold_imports_job(launcher);
    if (!imported) {
        // The import's own sentence names the file or the step that failed, and what to
        // do: the card shows it as it is.
        notice(launcher, Status::Failure, imported.error());
        launcher.context.redraw();
        return;
    }
    launcher.shared.instances = instances::all_instances();
    launcher.caches.icon_images.clear();
    launcher.permission.native_prompt.reset();
    if (imported->instance.kind == instances::InstanceKind::Main) {
        launcher.shared.settings.instance.reset();
    } else {
        launcher.shared.settings.instance = imported->instance.id;
    }
    launcher.commit_settings();
    launcher::refresh_selected_version(launcher);
    launcher.switch_page(launcher::Page::Home);
    // What the import left out (a link in the pack) stands under the sentence.
    std::string left_out;
    for (auto const& note : imported->notes) left_out += (left_out.empty() ? "" : " ") + note;
    notice(launcher, Status::Success,
           i18n::tr_with("Made the instance {name} from the shared file.", {{"name", imported->instance.name}}),
           std::move(left_out));
    launcher.context.redraw();
}

// The window shows no progress of an import: every report is dropped.
void ignore_progress(std::string const&, float, mod_browser::installs::FilePlace) {}

// The worker goes on with the file as its classification opened it, and the window
// keeps no hold of it: one thread reads the archive at a time.
void import_shared(Launcher& launcher, mod_browser::installs::ImportFile file) {
    launcher.instances_state.update([](InstancesState& state) { ++state.imports_running; });
    hold_imports_job(launcher);
    notice(launcher, Status::None, "");
    auto path = file.path;
    auto started = launcher::spawn_detached([sender = launcher.aux_sender(), file = std::move(file)] {
        auto imported = mod_browser::installs::import_shared_file(file, ignore_progress);
        sender.send(launcher::WindowTask{[imported = std::move(imported)](Launcher& l) mutable {
            on_import_done(l, std::move(imported));
        }});
    });
    if (!started) {
        launcher.instances_state.update([](InstancesState& state) { --state.imports_running; });
        hold_imports_job(launcher);
        import_failed(launcher, "Couldn't make an instance from {name}.", path, started.error());
    }
}

}  // namespace

void import_dropped_files(Launcher& launcher, std::vector<std::filesystem::path> const& paths) {
    using mod_browser::installs::ImportKind;
    for (auto const& path : paths) {
        auto name = path.filename().string();
        auto kind = mod_browser::installs::classify_import_file(path);
        if (!kind) {
            import_failed(launcher,
                          "Couldn't import {name}. Varneth takes modpacks (.mrpack, .zip), resource and shader packs "
                          "(.zip, .vshader), shared instances and Varneth game builds.",
                          path, kind.error());
            continue;
        }
        switch (kind->kind) {
            case ImportKind::ResourcePack:
            case ImportKind::ShaderPack: {
                if (launcher.shared.instances.empty()) break;
                auto instance = instances::selected_instance_in(launcher.shared.instances, launcher.shared.settings);
                // Held against a delete of the instance, which the copy never brings back.
                auto added = [&]() -> Result<packs::InstancePack> {
                    auto hold = TRY(instances::hold_instance_home(instance.home));
                    return packs::add_pack_file(instance.home, path);
                }();
                if (added) {
                    // The packs tab reads its lists again, so the new pack shows.
                    launcher.tabs.update([](tab_state::TabsState& tabs) {
                        tabs.packs.loaded = false;
                        tabs.packs.loading = false;
                    });
                    notice(launcher, Status::Success,
                           i18n::tr_with("Added {title} to {instance}'s packs: switch it on under Packs.",
                                         {{"title", added->name}, {"instance", instance.name}}));
                } else {
                    import_failed(launcher, "Couldn't add {name} to the instance's packs.", path, added.error());
                }
                break;
            }
            case ImportKind::JavaModpack:
                // The Modpacks view runs one intake at a time; a second drop only shows it.
                launcher.switch_page(launcher::Page::Mods);
                launcher.mods.update([&](mods_state::ModsPageState& m) {
                    auto context = launcher::mods_context(launcher);
                    mods_state::select_mods_kind(m, context, mod_browser::sources::ProjectKind::Modpack);
                    mods_state::import_pack_source(m, context.window, path);
                });
                notice(launcher, Status::Success,
                       i18n::tr_with("{name} is a Java modpack: importing it on the Modpacks page.", {{"name", name}}));
                break;
            case ImportKind::DataPack:
                notice(launcher, Status::Failure,
                       i18n::tr_with("{name} is a data pack: drop it on a world on Home, or install it into one from there.",
                                     {{"name", name}}));
                break;
            case ImportKind::GameBuild:
                // An unsigned program is not imported unasked: the Versions page asks
                // whether the user trusts it first, and shows the import from there.
                if (launcher.importing || !launcher.operations.removing().empty() || launcher.operations.running()) {
                    notice(launcher, Status::Failure, std::string(i18n::tr("Wait for the current operation to finish.")));
                    break;
                }
                launcher.versions_page.update([&](home_state::VersionsPage& versions) {
                    versions.build_import_question = home_state::VersionsPage::BuildImportQuestion{path};
                });
                launcher.switch_page(launcher::Page::Versions);
                break;
            case ImportKind::SharedInstance: import_shared(launcher, std::move(*kind)); break;
        }
    }
    launcher.context.redraw();
}

}  // namespace varneth::launcher
