// The launch commands of an instance (its four launch fields) with the Linux tool switches,
// and which instance and section the dialog shows.
#include <algorithm>
#include <cstdio>

#include "base/text.hpp"
#include "game/instances/edit.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "runs/launch/game_environment.hpp"
#include "runs/launch/hooks_summary.hpp"
#include "runs/launch/launch_options.hpp"
#include "services/i18n/i18n.hpp"
#include "window/instances/instances_page/instances_page.hpp"

namespace varneth::instances_page {

namespace form_ns = instance_form;

namespace {

// Copies the field's text without the white space around it, so a field holding only blanks counts
// as empty in the draft and in what is saved.
std::string trimmed_field(line_edit::TextFields const& fields, line_edit::Field id) {
    return std::string(base::trim_white_space(fields.text(id)));
}

}  // namespace

// Looks the edited instance up in the list again by the id in `editing`, so the answer follows the
// list and not the moment the form was opened. A form for a new instance has no such id and gives
// nothing, like a closed one.
std::optional<instances::Instance> edited_instance(shared_state::Shared const& shared,
                                                   std::optional<form_ns::InstanceForm> const& form) {
    if (!form || !form->editing) return std::nullopt;
    return listed_instance(shared, *form->editing);
}

// Compares by id, so a copy whose other fields have since changed still counts as the selected
// one. The empty list is turned away first, since the comparison needs an instance to compare
// with.
bool is_selected_instance(shared_state::Shared const& shared, instances::Instance const& instance) {
    if (shared.instances.empty()) return false;
    return instances::selected_instance_in(shared.instances, shared.settings).id == instance.id;
}

// Works out the section to draw without changing the one stored in the sheet: a number past the
// last section, or Launch where it has nothing to show, is drawn as General.
std::uint8_t shown_section(shared_state::Shared const& shared, std::optional<form_ns::InstanceForm> const& form,
                           instance_form::SheetState const& sheet) {
    auto section = sheet.sheet_section;
    if (section > k_storage_section) return k_general_section;
    auto instance = edited_instance(shared, form);
    // A form for a new instance has no listed instance, so `!instance` must be tested before
    // `java` is read. Launch needs both.
    if (section == k_launch_section && (!instance || !instance->java)) return k_general_section;
    return section;
}

// Overwrites whatever the four fields hold. The variables are flattened to one text here, and
// launch_from_fields parses that text back into assignments.
void fill_launch_fields(line_edit::TextFields& text_fields, instances::Launch const& launch) {
    text_fields.by_id(line_edit::Field::PreLaunch).set_text(launch.pre_launch);
    text_fields.by_id(line_edit::Field::Wrapper).set_text(launch.wrapper);
    text_fields.by_id(line_edit::Field::Environment).set_text(instances::format_launch_env(launch.env));
    text_fields.by_id(line_edit::Field::PostExit).set_text(launch.post_exit);
}

// Fills the fields once per instance: a further call for the same instance returns at once, so
// text typed since then isn't overwritten by the saved commands.
void load_launch_panel(InstancesParts parts, instances::Instance const& instance) {
    if (parts.sheet.read().launch_panel && parts.sheet.read().launch_panel->instance == instance.id) return;
    parts.fields.update([&](line_edit::TextFields& text_fields) { fill_launch_fields(text_fields, instance.launch); });
    // The whole panel is replaced, so switches flipped and an outcome shown for the former
    // instance don't carry over to this one. The tools are looked up here and kept in the panel.
    parts.sheet.update([&](instance_form::SheetState& sheet) { sheet.launch_panel = instance_form::LaunchPanel{.instance = instance.id, .tools = launch::launch_linux_tools()}; });
}

// The table is static, so the reference handed out stays good for the whole run. Its headings,
// hints and notes are translation keys.
std::array<LaunchFieldText, 4> const& launch_field_texts() {
    static constexpr std::array<LaunchFieldText, 4> k_texts{{
        {i18n::tr_key("Before the game"), line_edit::Field::PreLaunch, i18n::tr_key("For example ./backup.sh"),
         i18n::tr_key("A shell command, run in the instance's folder. The game starts only if it succeeds.")},
        {i18n::tr_key("Run the game through"), line_edit::Field::Wrapper, i18n::tr_key("For example nice -n 5"),
         i18n::tr_key("A program and its arguments; the game's command line goes after them.")},
        {i18n::tr_key("Environment variables"), line_edit::Field::Environment, i18n::tr_key("For example NAME=value OTHER=\"two words\""),
         i18n::tr_key("For the game and the commands; INST_NAME, INST_DIR and the other instance variables are set too.")},
        {i18n::tr_key("After the game"), line_edit::Field::PostExit, i18n::tr_key("For example ./backup.sh"),
         i18n::tr_key("A shell command, run in the instance's folder once the game has exited.")},
    }};
    return k_texts;
}

// The order is a contract: place 0 is GameMode, 1 MangoHud and 2 the graphics card, here as in
// launch_switches, in the `kind` of on_toggle_launch_tool and in launch_from_fields. For the card,
// `nvidia` picks only the description, while `gpu` gives the flag.
std::array<LaunchTool, 3> launch_tools(launch::LinuxTools const& tools) {
    return {{
        {"GameMode", i18n::tr_key("Feral's gamemoderun: CPU and scheduler tuned while you play."), tools.gamemode},
        {"MangoHud", i18n::tr_key("The frame time, CPU and GPU overlay."), tools.mangohud},
        {i18n::tr_key("Dedicated graphics card"),
         tools.nvidia ? i18n::tr_key("NVIDIA render offload: __NV_PRIME_RENDER_OFFLOAD and its Vulkan layer.")
                      : i18n::tr_key("Mesa's DRI_PRIME=1, so Vulkan picks the other card."),
         tools.gpu},
    }};
}

// Until a switch is flipped the panel holds none and the saved three are shown. From then on the
// panel's three stand together, even if the saved ones change.
std::array<bool, 3> launch_switches(instance_form::LaunchPanel const& panel, instances::Instance const& instance) {
    auto const& saved = instance.launch;
    return panel.switches.value_or(std::array<bool, 3>{saved.gamemode, saved.mangohud, saved.dedicated_gpu});
}

// Flips one switch in the panel only; the instance is not written here. A `kind` above 2 would
// index past the three switches.
void on_toggle_launch_tool(shared_state::Shared const& shared, instance_form::SheetState& sheet, std::uint8_t kind) {
    if (!sheet.launch_panel || kind > 2) return;
    auto instance = listed_instance(shared, sheet.launch_panel->instance);
    if (!instance) return;
    // The first flip starts from the saved values: with GameMode alone saved as on, `kind` 1 turns
    // {true, false, false} into {true, true, false}, and all three are kept as the draft.
    auto switches = launch_switches(*sheet.launch_panel, *instance);
    switches[kind] = !switches[kind];
    sheet.launch_panel->switches = switches;
}

// The fields are shared between instances, so they count as this one's draft only while the panel
// carries its id. The variables stay unparsed text, and the switches stay empty if none was
// flipped.
std::optional<instances::EditorForm::LaunchTexts> launch_texts_draft(instance_form::SheetState const& sheet,
                                                                     line_edit::TextFields const& fields,
                                                                     instances::Instance const& instance) {
    if (!sheet.launch_panel || sheet.launch_panel->instance != instance.id) return std::nullopt;
    return instances::EditorForm::LaunchTexts{trimmed_field(fields, line_edit::Field::PreLaunch),
                                              trimmed_field(fields, line_edit::Field::Wrapper),
                                              trimmed_field(fields, line_edit::Field::PostExit),
                                              trimmed_field(fields, line_edit::Field::Environment), sheet.launch_panel->switches};
}

// Has three results: an error when the variables can't be parsed, a success holding nothing when
// there is no draft for this instance, and a success holding the options to save. Callers must
// test both layers.
Result<std::optional<instances::Launch>> launch_from_fields(instance_form::SheetState const& sheet,
                                                            line_edit::TextFields const& fields,
                                                            instances::Instance const& instance) {
    auto texts = launch_texts_draft(sheet, fields, instance);
    if (!texts) return std::optional<instances::Launch>();
    // Starts from the instance's own options, so whatever the draft doesn't cover keeps its value.
    auto launch = instance.launch;
    auto env = launch::parse_env_assignments(texts->env);
    if (!env) return fail(env.error());
    launch.pre_launch = texts->pre_launch;
    launch.wrapper = texts->wrapper;
    launch.post_exit = texts->post_exit;
    launch.env = std::move(*env);
    // Without a flip the saved switches remain as copied above.
    if (texts->switches) {
        launch.gamemode = (*texts->switches)[0];
        launch.mangohud = (*texts->switches)[1];
        launch.dedicated_gpu = (*texts->switches)[2];
    }
    return std::optional<instances::Launch>(std::move(launch));
}

// Saves the draft of the instance the panel was filled for, and leaves the result in the panel as
// its outcome. The typed texts are left alone on failure, so they can be corrected and saved
// again.
void save_launch_options(InstancesParts parts) {
    if (!parts.sheet.read().launch_panel) return;
    auto instance = listed_instance(parts.shared, parts.sheet.read().launch_panel->instance);
    if (!instance) return;
    using Outcome = instance_form::LaunchPanel::Outcome;
    // The outcome is one line: the failure in the player's words, the reader's or the
    // store's own account on standard error.
    auto launch = launch_from_fields(parts.sheet.read(), parts.fields.read(), *instance);
    // Variables that can't be parsed stop the save before anything is written, the other three
    // fields included.
    if (!launch) {
        std::fprintf(stderr, "Varneth: %s\n", launch.error().c_str());
        parts.sheet.update([&](instance_form::SheetState& sheet) { sheet.launch_panel->outcome = Outcome{true, std::string(i18n::tr(k_environment_sentence))}; });
        return;
    }
    if (!*launch) return;
    // Only what differs from the options shown is written: another program's change to
    // one of the others stays.
    auto saved = instances::set_instance_launch(instance->id, instances::launch_changes(instance->launch, **launch));
    if (!saved) {
        std::fprintf(stderr, "Varneth: %s\n", saved.error().c_str());
        parts.sheet.update([&](instance_form::SheetState& sheet) { sheet.launch_panel->outcome = Outcome{true, std::string(i18n::tr("Couldn't save the launch options."))}; });
        return;
    }
    // Reached only after a successful write; both failures return before it.
    parts.instances_written();
    // The summary is made from the options the store handed back, not from the typed text.
    auto summary = launch::launch_hooks_summary(saved->launch);
    std::string text = summary ? i18n::tr_with("Saved: the next Play {what}.", {{"what", *summary}})
                               : std::string(i18n::tr("Saved: nothing runs around the game."));
    // The callback above has run since the panel was last tested, so it is tested again before the
    // outcome is set.
    parts.sheet.update([&](instance_form::SheetState& sheet) {
        if (sheet.launch_panel) sheet.launch_panel->outcome = Outcome{false, std::move(text)};
    });
}

}  // namespace varneth::instances_page
