// The instance dialogs' operations: opening the form (empty, for an instance, or for
// a copy of the selected one), the kind, version and loader choices with the name the
// form suggests, Mojang's version list and the loader versions fetched in the
// background, Save with its checks, its background job (whose waits for another
// launcher the dialog shows, with Cancel) and its finishing step, Escape,
// the start forms `VARNETH_LAUNCHER_PAGE` asks for, and the built-in marks as icons and
// pictures. `instance_editor` draws the dialog over the page while a form is open.
// Thread rule: the UI thread; the jobs run on worker threads and answer through the
// launcher's message channel, applied only while what they answer is current.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_lock.hpp"
#include "base/result.hpp"
#include "game/instances/editor.hpp"
#include "game/instances/instance.hpp"
#include "game/minecraft/version_list.hpp"
#include "game/release_selection/release_selection.hpp"
#include "services/i18n/i18n.hpp"
#include "ui/element.hpp"
#include "ui/window.hpp"
#include "runs/launch/launch_options.hpp"
#include "window/jobs/play_flow/play_flow.hpp"
#include "ui/entity.hpp"
#include "window/instances/instance_form/instance_form.hpp"
#include "window/instances/instance_form/instances_state.hpp"
#include "window/instances/instance_form/sheet_state.hpp"
#include "window/home/home_state/home_state.hpp"
#include "window/kit/line_edit/line_edit.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/root/launcher/view_caches.hpp"
#include "window/jobs/long_jobs/long_jobs.hpp"
#include "window/jobs/operation_queue/operation_queue.hpp"
#include "window/root/shared_state/shared_state.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instances_page {

// The sections of an edited instance (`SheetState::sheet_section`).
inline constexpr std::uint8_t k_general_section = 0;
inline constexpr std::uint8_t k_installation_section = 1;
inline constexpr std::uint8_t k_launch_section = 2;
inline constexpr std::uint8_t k_commands_section = 3;
inline constexpr std::uint8_t k_storage_section = 4;

// One Minecraft version the form offers: its id, and its kind with its release date
// ("Release · 2024-06-13").
struct MinecraftVersionRow {
    std::string id;
    std::string detail;
    bool operator==(MinecraftVersionRow const&) const = default;
};
// Which versions are offered: releases always, snapshots and betas or alphas by their
// switches, only ids whose lower case holds `search` (given lower-cased), at most `limit`.
struct VersionRowFilter {
    bool snapshots = false;
    bool old = false;
    std::string search;
    std::size_t limit = 60;
};
std::vector<MinecraftVersionRow> minecraft_version_rows(std::vector<minecraft::MinecraftVersion> const& versions,
                                                        VersionRowFilter const& filter);

// What the dialog's checks read: the records, the open form, the instances page's state,
// the sheet and the text fields.
struct FormReads {
    shared_state::Shared const& shared;
    std::optional<instance_form::InstanceForm> const& form;
    instance_form::InstancesState const& state;
    instance_form::SheetState const& sheet;
    line_edit::TextFields const& fields;
};
// What the instance dialogs' operations work on: the records they read, the open form,
// the instances page's state, the sheet, the text fields, what they are lent of the
// window, the window's step after an operation wrote `instances.json` (the instances
// read again, their pictures afresh), and what a form asks of Home's memory card as it
// takes the memory field for its draft: the card lets it go, saving what was typed into it
// first, and answers the instance that was for (the form then opens on its record as
// saved). Made for one step of the window.
struct InstancesParts {
    shared_state::Shared const& shared;
    instance_form::FormEntity form;
    instance_form::InstancesEntity instances_state;
    ui::Entity<instance_form::SheetState> sheet;
    ui::Entity<line_edit::TextFields> fields;
    launcher::PageContext page;
    std::function<void()> instances_written = [] {};
    std::function<std::optional<std::string>()> take_memory_field = [] { return std::optional<std::string>(); };

    FormReads reads() const {
        return {shared, form.read(), instances_state.read(), sheet.read(), fields.read()};
    }
};
// The parts held weakly, by a press drawn in one frame or a worker while it runs; the
// shared records outlive every holder, which only the window's own thread uses.
struct WeakParts {
    shared_state::Shared const* shared;
    ui::WeakEntity<std::optional<instance_form::InstanceForm>> form;
    ui::WeakEntity<instance_form::InstancesState> instances_state;
    ui::WeakEntity<instance_form::SheetState> sheet;
    ui::WeakEntity<line_edit::TextFields> fields;
    launcher::PageContext page;
    std::function<void()> instances_written;
    std::function<std::optional<std::string>()> take_memory_field;

    static WeakParts of(InstancesParts const& parts);
    // The parts again, none once one of them is gone with the window.
    std::optional<InstancesParts> upgrade() const;
};

// Opens the form for `instance`, or empty for a new one (with the suggested name);
// fills the name, group, memory, Java arguments and window size fields from it and
// puts the focus into the name.
void open_instance_form(InstancesParts parts, std::optional<instances::Instance> const& instance);
// After the instances were read again: when the edited instance changed meanwhile (a
// rename on the command line), each field and choice still as the form filled it takes
// the new value and one the user changed keeps theirs, so Save writes only what the
// user changed. Called before the dialog is drawn and before it saves.
void follow_edited_instance(InstancesParts parts);
// A new form whose Save copies the selected instance, named "{name} copy"; nothing
// when the selected instance isn't listed.
void open_copy_form(InstancesParts parts);
// The form's choices; each keeps the suggested name in step unless the user typed one.
void set_instance_kind(InstancesParts parts, instance_form::InstanceKind kind);
void choose_loader(InstancesParts parts, std::uint8_t loader);
void choose_minecraft_version(InstancesParts parts, std::optional<std::string> minecraft);
void choose_loader_version(InstancesParts parts, std::optional<std::string> version);
// The version list's Snapshots and Old switches.
void toggle_show_snapshots(InstancesParts parts);
void toggle_show_old(InstancesParts parts);
// An icon tile picked: the texture, the colour or none (the automatic icon) takes the
// place of any picture, so a saved icon.png goes to the trash on Save.
void set_icon_choice(instance_form::FormEntity& form, std::optional<instances::InstanceIcon> icon);
// "My Varneth", "Vanilla 1.21.1", "Fabric 1.21.1", made unique among the instances;
// none without a form, or for a Java form before any version is known.
std::optional<std::string> suggested_instance_name(shared_state::Shared const& shared,
                                                   std::optional<instance_form::InstanceForm> const& form,
                                                   instance_form::InstancesState const& state);
// Fetches Mojang's list once per window; a failure stays.
void ensure_minecraft_versions(InstancesParts parts);
// Fetches the loader versions of the form's (version, loader) unless asked already.
void ensure_loader_versions(InstancesParts parts);

// The form against the instance it edits: name, group and picture; game; Java
// settings; launch options. All unchanged for a new form.
std::array<bool, 4> unsaved_sections(FormReads const& reads);
// "Not saved yet: General, Launch commands.", or empty.
std::string unsaved_sentence(FormReads const& reads);

// The instance the open form edits, as listed; none for a new form.
std::optional<instances::Instance> edited_instance(shared_state::Shared const& shared,
                                                   std::optional<instance_form::InstanceForm> const& form);
bool is_selected_instance(shared_state::Shared const& shared, instances::Instance const& instance);
// The section drawn: `sheet_section`, but General for a value past Storage and for Launch
// on an instance that doesn't play Minecraft: Java Edition.
std::uint8_t shown_section(shared_state::Shared const& shared, std::optional<instance_form::InstanceForm> const& form,
                           instance_form::SheetState const& sheet);

// Loads the launch fields from the instance's launch options and probes the Linux tools,
// unless they hold that instance already.
void load_launch_panel(InstancesParts parts, instances::Instance const& instance);
// Fills the launch fields from `launch`.
void fill_launch_fields(line_edit::TextFields& fields, instances::Launch const& launch);
// Flips GameMode (0), MangoHud (1) or the dedicated GPU (2) in the draft; nothing is
// written until Save.
void on_toggle_launch_tool(shared_state::Shared const& shared, instance_form::SheetState& sheet, std::uint8_t kind);
// The launch texts as the change check reads them, while the fields hold `instance`.
std::optional<instances::EditorForm::LaunchTexts> launch_texts_draft(instance_form::SheetState const& sheet,
                                                                     line_edit::TextFields const& fields,
                                                                     instances::Instance const& instance);
// The instance's launch options with the fields applied; none while the fields hold
// another instance; the environment reader's own account when it can't be read, which
// the window shows under `k_environment_sentence`.
Result<std::optional<instances::Launch>> launch_from_fields(instance_form::SheetState const& sheet,
                                                            line_edit::TextFields const& fields,
                                                            instances::Instance const& instance);
// The memory status line of a failed save, over the store's account.
inline constexpr std::string_view k_memory_not_saved = i18n::tr_key("Couldn't save the maximum memory.");
inline constexpr std::string_view k_environment_sentence = i18n::tr_key(
    "Write each environment variable as NAME=value, its name of letters, digits and _, not starting with a digit.");

// The Minecraft: Java Edition part the form would save for `entry`: the chosen game
// version (else the newest release) and loader, the same kind on the same game keeping
// the entry's loader version; none for Varneth; the entry's own before any version is
// known.
std::optional<instances::JavaGame> form_java(FormReads const& reads, instances::Instance const& entry);

// The machine's memory in MB, read once per window.
std::uint32_t machine_memory(InstancesParts parts);
// The memory the bar shows for the edited instance: the memory field's value while it
// reads as one (empty is the default 4096), else the saved value (4096 when none is saved).
std::uint32_t memory_bar_value(FormReads const& reads, instances::Instance const& instance);
// The memory at `share` (0..1) of a bar over `total` MB: steps of 64 MB, exactly the
// total at the right end, at least 1.
std::uint32_t memory_at_share(float share, std::uint32_t total);
// A press or a drag at `x` on the memory bar: its value goes into the memory field, the
// form's draft, so nothing is written until Save. Nothing before the bar was laid out.
void drag_memory_bar(InstancesParts parts, float x);


// The launch fields with their texts, in the order the blocks panel shows them.
struct LaunchFieldText {
    std::string_view label;
    line_edit::Field field;
    std::string_view placeholder;
    std::string_view help;
};
std::array<LaunchFieldText, 4> const& launch_field_texts();
// The Linux tools in their order, GameMode, MangoHud and the dedicated graphics card:
// the English title, the description's text and whether this computer has it.
struct LaunchTool {
    std::string_view title;
    std::string_view description;
    bool available;
};
std::array<LaunchTool, 3> launch_tools(launch::LinuxTools const& tools);
// The tools' switches as the loaded panel shows them: its draft, else what is saved.
std::array<bool, 3> launch_switches(instance_form::LaunchPanel const& panel, instances::Instance const& instance);

// Enter in a launch field: writes the launch options alone and keeps how it ended
// ("Saved: the next Play …", or the failure) for the line under them.
void save_launch_options(InstancesParts parts);

// What the form's jobs (Save, Duplicate) ask of the window once they answered. It is
// lent with the window while the answer is applied on the window's thread, so each
// may change the shared records: the instances read again (with their own pictures
// dropped, or with every badge picture dropped so a saved icon.png is read anew), the
// installed versions read again, an instance made the selected one and the version it
// plays looked up again, a release queued for install, Home shown.
struct JobWindow {
    std::function<void()> read_instances = [] {};
    std::function<void()> forget_instance_pictures = [] {};
    std::function<void()> forget_icons = [] {};
    std::function<void()> read_installed_versions = [] {};
    std::function<void(instances::Instance const&)> select_instance = [](instances::Instance const&) {};
    std::function<void()> refresh_selected_version = [] {};
    std::function<void(release_selection::ReleaseRecord const&)> queue_install =
        [](release_selection::ReleaseRecord const&) {};
    std::function<void()> show_home = [] {};
};
// What the form's jobs need of the window beyond the page when they start: the long
// jobs' registry for their ticket, the operation queue and the Varneth release list's
// state with the release a tag names, and how an
// answer reaches the window: `answer` may be called on any thread, and runs its body on
// the window's thread with the window's `JobWindow`.
struct FormWindow {
    long_jobs::LongJobs const& jobs;
    operation_queue::OperationQueue const& operations;
    home_state::ReleaseList release_list_state = home_state::ReleaseList::Waiting;
    std::function<std::optional<release_selection::ReleaseRecord>(std::string const& tag)> release_for_tag =
        [](std::string const&) { return std::optional<release_selection::ReleaseRecord>(); };
    using Answer = std::function<void(std::function<void(JobWindow const&)> body)>;
    Answer answer = [](std::function<void(JobWindow const&)>) {};
};
// A form's job told in its dialog while it waits for another program's lock: the open
// form whose job is `job` shows the command line's sentence in the player's language
// (`InstanceForm::waiting`) until the wait ends, with Cancel offered while `stoppable`;
// a stoppable wait ends when Cancel asks `job` to stop. Made on the job's thread around
// the steps it covers; nested ones stack.
class FormJobWaits {
public:
    FormJobWaits(WeakParts const& weak, FormWindow::Answer const& answer, std::stop_source const& job, bool stoppable);

private:
    base::WaitReporter m_reporter;
};

// Whether Duplicate is offered: Varneth's own instances, not Minecraft: Java Edition.
bool can_duplicate(instances::Instance const& instance);
// Copies the saved edited instance as "{name} copy" on a worker; refused while the form
// has unsaved edits. The copy is selected and the form closed when it is made.
void on_duplicate(InstancesParts parts, FormWindow const& window);
// What the move to the trash does beyond the page: the removed instance's place in the
// settings settled (forgotten and saved when it was the selected one, else a failure
// of the removal's own save of the settings kept), and once the instances were read
// again, the side lists and the selected version looked at anew.
struct TrashWindow {
    std::function<void(std::string const& id, Result<void> const& settings_saved)> settle_settings =
        [](std::string const&, Result<void> const&) {};
    std::function<void()> removed = [] {};
};
// Moves the instance to the trash with its worlds and settings ("Deleted {name}");
// nothing while a game starts or runs; a failure stays in `removal_error`.
void trash_instance(InstancesParts parts, play_flow::Play const& playing, TrashWindow const& window,
                    std::string const& id);
// Whether the instance has a desktop shortcut, asked of the disk until the answer is
// kept after the frame, then not again until the next toggle (`shortcut_cache`).
bool has_desktop_entry(launcher::ViewReads const& reads, std::string const& id);
// Makes the instance's desktop shortcut, or moves its shortcuts to the trash when it
// has some: "{file} is on your desktop: it plays {name}." or "{name}'s shortcut is in
// the trash.", else the failure; kept in `shortcut_notice` and shown as a toast.
void toggle_desktop_shortcut(launcher::ViewCaches& caches, ui::TimePoint now, std::string const& id,
                             std::string const& name);
// What the instances page asks of the window: the instance `id` moved to the trash,
// with what follows beyond the page (the settings, the records read again, the side
// lists); bound where the page is drawn.
struct InstancesWindow {
    std::function<void(std::string const& id)> trash = [](std::string const&) {};
};
// "Delete…": asks the question below for the instance; takes no click while a game
// starts or runs.
ui::Element instance_delete_button(shared_state::Shared const& shared, play_flow::Play const& playing,
                                   ui::WeakEntity<instance_form::InstancesState> const& handle,
                                   instances::Instance const& instance, widgets::ButtonKind kind);
// The question asked in place before the instance goes; none unless `removal_pending`
// names it. Keep closes it; Move to Trash asks the window.
std::optional<ui::Element> remove_instance_prompt(shared_state::Shared const& shared, instance_form::InstancesState const& page,
                                                  ui::WeakEntity<instance_form::InstancesState> const& handle,
                                                  InstancesWindow const& window, instances::Instance const& instance);

// The bytes the instance's folder takes: measured once on a worker, none meanwhile.
std::optional<std::uint64_t> space_used(ui::Entity<instance_form::SheetState>& sheet, launcher::PageContext const& page,
                                        instances::Instance const& instance);

// A picture file made ready to store: PNG bytes at most 128 px on a side, and the
// same pixels for the dialog to draw.
struct ChosenPicture {
    std::shared_ptr<std::vector<std::uint8_t> const> png;
    std::shared_ptr<ui::ImageData const> preview;
};
// Reads a chosen file (a worker's job): over 64 MiB or unreadable gives "{path}: too
// big, or unreadable"; what doesn't decode within 8192 px a side, "That file isn't a
// picture the launcher can read (PNG, JPEG, GIF, WebP)."
Result<ChosenPicture> read_chosen_picture(std::filesystem::path const& path);
// The desktop's chooser for one file; the picture read becomes the form's new picture,
// or its failure the form's error. A dialog closed meanwhile takes nothing.
void choose_picture(instance_form::FormEntity& form, launcher::PageContext const& page);
// Writes `icon.png` in the folder through `icon.png.part` (none is left when the write
// fails), or with no bytes moves an existing `icon.png` to the trash.
Result<void> write_instance_picture(std::filesystem::path const& folder, std::optional<std::string_view> bytes);

// ---- The instance badge ----
// The pictures below only read `icon_images` (`launcher::ViewReads`): one not there
// yet is none for this frame, asked for and drawn after it (`launcher::fill_view_asks`).

// A colour text: every leading "#" dropped, the rest one unsigned 32-bit hexadecimal
// number (one optional "+"); its low 24 bits are the colour. None for anything else.
std::optional<std::uint32_t> parse_colour(std::string_view text);
// The tile colour of an id without a picture or colour: one of eight, by a hash of
// the id that is the same on every machine.
std::uint32_t monogram_colour(std::string_view id);
// Whether a badge may show the instance's own `icon.png`: an open form that drops the
// picture on Save shows the badge without it.
enum class OwnPicture : std::uint8_t { Shown, Hidden };
// The instance's square badge at `size` px: its own picture, else its icon, else the
// mark of what it plays, else the lettered tile.
ui::Element instance_badge(launcher::ViewReads const& reads, instances::Instance const& entry, float size,
                           OwnPicture own = OwnPicture::Shown);

// The block or item texture `name` of the prepared game files (`block` first, then
// `item`) of the version the selected instance plays, drawn at `size` logical px by
// nearest pixels; none before that version is prepared or for a missing texture. Kept
// in `icon_images` per (name, device px), misses too.
std::optional<std::filesystem::path> game_texture_path(std::filesystem::path const& client, std::string_view name);
std::shared_ptr<ui::ImageData const> game_icon_image(launcher::ViewReads const& reads, std::string const& name, float size, float scale);
// The built-in logo of the loader `id` ("fabric", "quilt", "forge", "neoforge") at
// `size` logical px, drawn at the window's scale and kept in `icon_images` under
// "mark:{id}@{device px}"; none for another id, or when it can't be drawn (not
// remembered, so the next frame tries again).
std::shared_ptr<ui::ImageData const> loader_logo(launcher::ViewReads const& reads, std::string_view id, float size);
// Picture bytes drawn at `size` logical px on a screen of `scale`: shrunk to fit when
// larger, then grown by whole steps of nearest pixels so small pixel art stays sharp;
// none when the bytes don't decode within 4096 px a side.
std::shared_ptr<ui::ImageData const> instance_icon_image(std::span<std::uint8_t const> bytes, float size, float scale);
// The form's chosen picture at `size`, kept in `icon_images` under
// "chosen:{SHA-256 of the bytes}@{device px}", so equal bytes share one image; misses too.
std::shared_ptr<ui::ImageData const> chosen_picture_image(launcher::ViewReads const& reads, std::vector<std::uint8_t> const& bytes,
                                                          float size);
// The instance's own `icon.png` at `size`, read once per size into `icon_images`
// under "picture:{id}@{device px}" (a missing or unreadable file too, as none).
std::shared_ptr<ui::ImageData const> own_picture_image(launcher::ViewReads const& reads, instances::Instance const& instance, float size);
// A built-in mark (the loaders', "grass" and "varneth") at `size` logical px for the
// window's scale, drawn once per device size; none when it cannot be drawn (the next
// call tries again).
std::shared_ptr<ui::ImageData const> builtin_mark(launcher::ViewReads const& reads, std::string_view name, float size);
// That mark as a `size` px square picture with `radius` corners; an empty box of the
// same size while it can't be drawn.
ui::Element mark_element(launcher::ViewReads const& reads, std::string_view name, float size, float radius);
// The marks the icon picker offers as pictures: the grass mark, then the loaders'.
std::vector<std::string_view> gallery_names();
// A mark made into a stored picture: PNG bytes 128 px square, and its pixels.
Result<ChosenPicture> load_gallery_picture(std::string_view name);
// The mark becomes the form's new picture (saved as `icon.png`), named in
// `instance_form.logo`, in place of any icon; a mark that can't be made changes
// nothing. Nothing without a form.
void on_pick_gallery_picture(instance_form::FormEntity& form, std::string_view name);
// The loader whose logo stands for an instance that has no icon of its own: a ported
// pack's (while the modpacks view lists the pack), else a Minecraft: Java Edition
// instance's loader; none for any other.
std::optional<std::string_view> instance_loader_id(launcher::ViewReads const& reads, instances::Instance const& entry);

// The instance `id` as listed; none when it isn't.
std::optional<instances::Instance> listed_instance(shared_state::Shared const& shared, std::string const& id);
// The selected instance, as listed; none while none is listed.
std::optional<instances::Instance> selected_instance(shared_state::Shared const& shared);
// The export page of the selected instance: opened with every world left out and the
// Modrinth pack chosen, or closed when open.
void toggle_export_page(shared_state::Shared const& shared, instance_form::SheetState& sheet);
// Whether the open page still belongs to the selected instance; closes it when not.
bool export_page_current(shared_state::Shared const& shared, instance_form::SheetState& sheet);
// The open export page: the format, the worlds that go in, Export and how it ended; its
// clicks change the sheet through `handle`.
ui::Element export_page(shared_state::Shared const& shared, instance_form::SheetState const& sheet,
                        ui::WeakEntity<instance_form::SheetState> const& handle, launcher::PageContext const& ctx);
// Exports `instance` (the selected one) into the data folder's "exports" on a worker;
// nothing while one runs. Its answer comes back to the sheet through `handle`, and is
// dropped when the page has closed meanwhile.
void on_export(std::optional<instances::Instance> const& instance, instance_form::SheetState& sheet,
               ui::WeakEntity<instance_form::SheetState> const& handle, launcher::PageContext const& ctx);
// "Exported {file}: {count} files." with ", {n} listed by their Modrinth download"
// before the full stop when some are.
std::string export_message(std::string const& file, std::size_t count, std::size_t linked);

// What the dialog's views read for one frame and what their presses work on: the
// form's reads, the pictures' reads, the Varneth releases as the versions page holds
// them, the page's parts held weakly, and what the dialog asks of the window.
struct DialogView {
    FormReads reads;
    launcher::ViewReads pictures;
    home_state::VersionsPage const& versions;
    // Home's state: the memory card's last save's line, which the memory row shows too.
    home_state::HomePage const& home;
    play_flow::Play const& playing;
    WeakParts links;
    // The release list's failure as the window words it, and its details line; empty
    // while the list hasn't failed.
    std::string release_failure;
    std::string release_failure_details;
    // What the dialog asks of the window: Retry of the Varneth release list; Save; the
    // form left for the Modpacks view ("Install a modpack", "Import a modpack…": nothing
    // leaves the form while the instance is being made), and the same with the file to
    // import asked for there.
    std::function<void()> refresh_releases = [] {};
    std::function<void()> save = [] {};
    std::function<void()> import_modpack = [] {};
    std::function<void()> import_instance = [] {};
    // Duplicate of the edited instance; its desktop shortcut made or moved to the
    // trash; the instance moved to the trash.
    std::function<void()> duplicate = [] {};
    std::function<void(std::string const& id, std::string const& name)> toggle_shortcut = [](std::string const&,
                                                                                            std::string const&) {};
    InstancesWindow instances;

    palette::Palette const& palette() const { return reads.shared.palette; }
};

// Save: checks the form, then hands it to the background.
void save_instance_form(InstancesParts parts, FormWindow const& window);
// Escape's turn at the form: true when it took the key.
bool escape_instance_form(InstancesParts parts);
// Leaves the form; nothing while a save runs.
void close_instance_form(instance_form::FormEntity& form);
// Cancel: leaves the form, or while its save or copy waits for another program's lock
// (`InstanceForm::waiting`, stoppable), stops that job there: its answer closes the form.
void cancel_instance_form(instance_form::FormEntity& form);

// The forms `VARNETH_LAUNCHER_PAGE` opens at start: "new-instance-varneth",
// "new-instance-vanilla", "new-instance" and "edit-instance".
void open_start_form(InstancesParts parts, std::optional<std::string> const& start_value);


// The dialog's work before it is drawn, each frame while a form is open: the form
// follows its instance as read again, and what the sections it shows need is asked
// for: Mojang's version list and the loader versions, the machine's memory, the launch
// commands' fields, the space the instance takes and its export page.
void prepare_dialog(InstancesParts parts);
// The dialog over the page; none while no form is open.
std::optional<ui::Element> instance_editor(DialogView const& view, ui::Window& window);

}  // namespace varneth::instances_page
