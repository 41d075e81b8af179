// What the Home and Versions pages ask the desktop's file chooser for, and the import of
// a game build that the Versions page starts with it.
#include <utility>

#include "content/native_imports/import_build.hpp"
#include "services/i18n/i18n.hpp"
#include "window/home/home.hpp"
#include "window/launcher/workers.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::home {

namespace {

using Paths = std::vector<std::filesystem::path>;

// Asks the window's chooser for one path; a failure to show it is the chooser's toast.
void choose(Launcher& launcher, ui::PathChoice const& choice, std::function<void(Launcher&, std::filesystem::path)> picked) {
    launcher::choose_paths(launcher, choice, [picked = std::move(picked)](Launcher& l, Result<Paths> answer) {
        if (answer && !answer->empty()) picked(l, answer->front());
    });
}

bool import_refused(Launcher const& launcher) { return launcher.importing || !launcher.operations.removing().empty(); }

}  // namespace

void choose_minecraft_folder(Launcher& launcher) {
    // The folder picker's button reads "Choose" in every language, as the desktop's own
    // pickers of a folder do.
    choose(launcher, ui::PathChoice{"Choose", true, false},
           [](Launcher& l, std::filesystem::path folder) {
               l.shared.settings.minecraft_dir = folder.string();
               l.commit_settings();
           });
}

void ask_build_import(Launcher& launcher, std::optional<std::filesystem::path> file) {
    if (import_refused(launcher)) return;
    launcher.versions_page.update([&](home_state::VersionsPage& page) { page.build_import_question = home_state::VersionsPage::BuildImportQuestion{std::move(file)}; });
}

void answer_build_import(Launcher& launcher, bool trusted) {
    auto question = launcher.versions_page.update([](home_state::VersionsPage& page) { return std::exchange(page.build_import_question, std::nullopt); });
    if (!question || !trusted || import_refused(launcher)) return;
    if (question->file) {
        import_build_file(launcher, *question->file);
        return;
    }
    choose(launcher, ui::PathChoice{std::string(i18n::tr("Import")), false, false},
           [](Launcher& l, std::filesystem::path file) { import_build_file(l, file); });
}

void import_build_file(Launcher& launcher, std::filesystem::path const& file) {
    // The instance Play would play; with no instance listed at all there is nothing to
    // import into.
    auto const* entry = find_instance_entry(launcher.shared.instances, launcher::selected_instance_id(launcher));
    if (!entry || import_refused(launcher)) return;
    launcher.importing = launcher.jobs.join(long_jobs::Touches::DataFolder);
    launcher.versions_page.update([](home_state::VersionsPage& page) {
        page.import_error.reset();
        page.import_error_details.clear();
    });
    auto started = launcher::spawn_detached([sender = launcher.message_sender(), file, instance = *entry] {
        auto imported = native_imports::import_build(file, std::nullopt, instance);
        sender.send(imported ? launcher::BuildImported{false, std::move(*imported)}
                             : launcher::BuildImported{true, imported.error()});
    });
    if (!started) {
        launcher.importing.leave();
        launcher.versions_page.update([&](home_state::VersionsPage& page) {
            page.import_error = std::string(i18n::tr("Couldn't import the build."));
            page.import_error_details = started.error();
        });
    }
}

}  // namespace varneth::home
