// The build panel's update slot: whether the instance's native build could move onto a
// newer version (the root asks it once per key off the UI thread), and the card that offers the
// move or the stay, the safe choice first.
#include <fmt/core.h>

#include "content/native_mods/build_labels.hpp"
#include "content/native_mods/verdicts.hpp"
#include "content/native_projects/build_ids.hpp"
#include "window/mods/native_panel/native_panel.hpp"
#include "window/mods/native_panel/panel_parts.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::native_panel {

using ui::div;
using ui::Element;

namespace {

using parts::on;
using parts::tr;

// A version's day label, when it has one.
std::optional<std::string> day_label(std::string_view version) {
    // `version_label` gives the version itself back when it has no label for it, so equal strings
    // mean there is no label.
    auto label = native_mods::version_label(version);
    if (label == version) return std::nullopt;
    return label;
}

}  // namespace

// Works out what to ask, or that there is nothing to ask: each missing condition ends it early.
// `update_slot` calls it again while drawing and uses the key to recognise the answer.
std::optional<OfferAsk> offer_ask(NativeReads const& reads, instances::Instance const& instance) {
    auto const& native = reads.native;
    // No move is offered while a build runs or before native mods are allowed, since taking it
    // would start a build.
    if (native.build_status || !reads.shared.settings.native_mods_allowed_at) return std::nullopt;
    auto played = played_version(reads.shared, instance);
    if (!played) return std::nullopt;
    auto newer = native_projects::newer_base_for_native_build(*played, reads.shared.installed_versions);
    if (!newer) return std::nullopt;
    // The key joins the state of the instance's mods with the newer version. A changed package or
    // another newer version gives a new key, so an earlier refusal or cached answer no longer
    // matches.
    auto key = parts::instance_mods_key(instance.home) + *newer;
    if (native.dismissed_update_key == key) return std::nullopt;
    return OfferAsk{std::move(key), std::move(*played), std::move(*newer)};
}

std::optional<UpdateSlot> update_slot(NativeReads const& reads, instances::Instance const& instance, std::uint8_t status,
                                      bool building, bool failed) {
    auto const& native = reads.native;
    // A running or failed build, or status 0, keeps the slot empty, and this comes before the
    // preview offer too.
    if (building || status == 0 || failed) return std::nullopt;
    // A preview offer skips the ask and the cache, and carries an empty key.
    if (native.preview_offer) return UpdateSlot{*native.preview_offer, "nightly-2026-11-10", ""};
    auto ask = offer_ask(reads, instance);
    if (!ask) return std::nullopt;
    // The check is asked before the frame (`ask_update_offer`); the slot stays empty
    // until its answer arrives.
    if (!native.update_offer_cache || native.update_offer_cache->key != ask->key) return std::nullopt;
    // The answer has two layers: the outer may be missing, and the inner may say that there is no
    // offer. Either one leaves the slot empty.
    auto const& answer = native.update_offer_cache->answer;
    if (!answer || !*answer) return std::nullopt;
    return UpdateSlot{**answer, ask->played, ask->key};
}

UpdateChoice update_choice(launcher::UpdateOffer const& offer, std::string const& build_label) {
    std::string base = build_label;
    // A label with a build record is traced back to the version it was built on; any other label
    // is taken as the version itself.
    if (auto record = native_projects::native_build_record_of(build_label)) base = record->base;
    UpdateChoice choice;
    auto ours = day_label(base);
    auto theirs = day_label(offer.version);
    // When both versions carry the same day label, naming the day wouldn't tell the buttons apart,
    // so the stay button speaks of the version you have. If either has no label, the base is named
    // as usual.
    choice.stay = ours && theirs && *ours == *theirs ? tr("Keep the version you have") : native_mods::stay_on_build_label(base);
    // With worlds affected, the button also promises a backup and gives their number; two worlds
    // pass 2 to the label.
    choice.take = offer.worlds.empty() ? native_mods::update_label() : native_mods::back_up_and_update_label(offer.worlds.size());
    if (!offer.worlds.empty()) choice.warning = native_mods::update_world_warning_text(offer.worlds);
    return choice;
}

// Whether worlds are affected decides the emphasis, the order of the buttons and the flag sent
// with the build, so all three must follow the same `worlds` value.
Element native_update_choice(palette::Palette const& palette, UpdateSlot const& slot, NativeWindow const& window) {
    auto choice = update_choice(slot.offer, slot.build_label);
    bool worlds = !slot.offer.worlds.empty();
    // The refusal carries the slot's key, the same value `offer_ask` compares with the dismissed
    // one.
    auto stay = widgets::button("native-update-stay", choice.stay,
                                worlds ? widgets::ButtonKind::Primary : widgets::ButtonKind::Secondary, palette)
                    .on_click(on([decline = window.decline_update, key = slot.key] { decline(key); }));
    auto take = widgets::button("native-update-take", choice.take,
                                worlds ? widgets::ButtonKind::Secondary : widgets::ButtonKind::Primary, palette)
                    .on_click(on([build = window.build, version = slot.offer.version, worlds] { build(version, worlds); }));
    auto text = [](std::string words, ui::Rgba colour) {
        return div().text_size(13).text_color(colour).child(ui::text(std::move(words)).id("text"));
    };
    auto column = div().flex_col().gap(8).child(text(slot.offer.summary, palette.ink().rgba()).id("native-update-summary"));
    // The warning exists only when the offer lists worlds, so this line appears together with the
    // backup label.
    if (choice.warning) column = std::move(column).child(text(*choice.warning, palette.warning.rgba()).id("native-update-worlds"));
    auto buttons = div().flex_row().flex_wrap().gap(8);
    // The safe choice comes first and is the primary one.
    buttons = worlds ? std::move(buttons).child(std::move(stay)).child(std::move(take))
                     : std::move(buttons).child(std::move(take)).child(std::move(stay));
    return native_panel_card(palette).id("native-update").child(std::move(column).child(std::move(buttons)));
}

}  // namespace varneth::native_panel
