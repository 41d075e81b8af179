// The instances page's own state beside the form record: the instance whose memory
// controls are shown and their bar, Mojang's version list as the window holds it, the Varneth version
// menu, the files dropped on the window and the removal asked of an instance. The
// `Launcher` holds it as one entity (`instances_state`); the dialog's and the import
// card's views read it, and the instances page's operations, the dialog's step before
// each frame (`prepare_dialog`) and their workers' answers write it, each in an update
// of its own. The form record of the open dialog is an entity of its own
// (`FormEntity`), so an operation on the form may still change the page's state.
// Thread rule: the window's thread; workers answer through the window's tasks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/display_list.hpp"
#include "ui/entity.hpp"
#include "ui/handles.hpp"
#include "window/instances/instance_form/instance_form.hpp"

namespace varneth::instance_form {

// How the last dropped file ended.
enum class ImportStatus : std::uint8_t { None, Success, Failure };

struct InstancesState {
    // The instance whose memory controls were shown last (the memory field is its draft), the
    // machine's memory in MB their bar spans (read once per window), the bar's bounds as
    // the last frame laid it out, and Mojang's version list, asked for once per window.
    std::optional<std::string> memory_shown_for;
    std::optional<std::uint32_t> total_memory;
    std::shared_ptr<std::optional<ui::Bounds>> memory_bar = std::make_shared<std::optional<ui::Bounds>>();
    MinecraftVersions minecraft_versions;
    // The Varneth version menu of the instance dialog is open.
    bool version_menu_open = false;
    // The dialog's form, which scrolls with its bar between the heading and the buttons
    // when the window is too low for it.
    ui::ScrollHandle form_scroll;
    // The glass new form's side column beside it, which scrolls with a bar of its own.
    ui::ScrollHandle aside_scroll;
    // Dropped files: how many shared files are being made into instances, and how the
    // last dropped file ended (the card over every page shows `import_message`, and
    // under it what the step that refused the file said, or what an import left out).
    std::uint32_t imports_running = 0;
    ImportStatus import_status = ImportStatus::None;
    std::string import_message;
    std::string import_details;
    // The last failed instance removal.
    std::optional<std::string> removal_error;
    // The instance whose removal waits for the user's "Move to Trash".
    std::optional<std::string> removal_pending;
};

using InstancesEntity = ui::Entity<InstancesState>;
// The form while an instance dialog is open; none otherwise.
using FormEntity = ui::Entity<std::optional<InstanceForm>>;

}  // namespace varneth::instance_form
