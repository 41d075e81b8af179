// The version a Varneth instance plays: its channel (Stable or Nightly) and the menu
// that pins a build or leaves it on Latest, with the other installed builds and the
// release list's loading and failure lines; the glass look's select and option rows,
// the blocks look's chips and rows.
#include <algorithm>
#include <array>

#include "game/versions/version_tags.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "window/instances/instances_page/dialog_parts.hpp"
#include "window/kit/widgets/select.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/version_tag.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instances_page::detail {

namespace {

// Under the sentence of a release list that could not be fetched: the address asked and
// the transport's own words, when the failure has them.
Element failure_details(DialogView const& view) {
    // With no details this returns an empty element rather than nothing, because both looks add
    // the result as a child and set padding on it without checking.
    if (view.release_failure_details.empty()) return div();
    return widgets::details_line(view.release_failure_details, view.palette());
}

// A tag as the version rows name it: a Stable week by its Monday, else its display name.
std::string version_label(std::string const& tag, std::vector<form_ns::StablePick> const& picks, bool stable) {
    // Only the Stable channel names builds by week. A tag that isn't among the picks, or whose
    // pick has no week, falls through to the display name, so every tag gets a label.
    if (stable) {
        for (auto const& pick : picks) {
            if (pick.tag == tag && pick.week) {
                return i18n::tr_with("Week of {date}", {{"date", form_ns::format_month_day(*pick.week)}});
            }
        }
    }
    return widgets::version_display_name(tag);
}

// What "Latest" follows now in the form's channel: the version it would play today.
std::string latest_version_note(shared_state::Shared const& shared, std::vector<form_ns::StablePick> const& picks, bool stable) {
    auto follow = stable ? versions::FollowNightlies::No : versions::FollowNightlies::Yes;
    // This borrows the text held in the settings instead of copying it, so it must not outlive
    // `shared`; it is used just for the call below. With no selected version it stays empty.
    std::optional<std::string_view> selected;
    if (shared.settings.selected) selected = *shared.settings.selected;
    auto now = versions::default_version_tag(follow, shared.installed_versions, selected);
    // The answer comes from the installed versions, not the release list. It is labelled with the
    // same picks as the menu rows, so in Stable a picked week reads "Now Week of …" here and "Week
    // of …" in its own row.
    return now ? i18n::tr_with("Now {version}. Moves to each new one.", {{"version", version_label(*now, picks, stable)}})
               : std::string(tr("No version installed"));
}

// The form's channel changed: a pin never crosses channels.
void choose_form_channel(InstancesParts& l, instances::Channel channel) {
    // The menu closes even when the same channel is chosen again, because the early return below
    // leaves only the form's update.
    l.instances_state.update([](instance_form::InstancesState& state) { state.version_menu_open = false; });
    l.form.update([&](std::optional<form_ns::InstanceForm>& form) {
        // Choosing the current channel again must keep the pin: Stable with a pinned build stays
        // as it is, while going to Nightly drops it. With no form open there is nothing to change.
        if (!form || form->channel == channel) return;
        form->channel = channel;
        // An empty version means Latest, so after a change of channel the instance follows the
        // newest of that channel until another row is picked.
        form->version.reset();
    });
}

// The scrolling box the glass sheet's choice rows sit in.
Element option_list(std::string id, float max_height) {
    // The box takes the height of its rows up to `max_height` and scrolls beyond it, so a long
    // list doesn't stretch the sheet.
    return div().id(std::move(id)).flex_col().overflow_y_scroll().max_h(max_height).p(6).rounded(16).bg(glass_ui::ink(0.04f));
}

// Both looks open and close the menu through this one flag. It is kept in the page's state, apart
// from the form, so opening the menu doesn't edit the instance.
void toggle_version_menu(InstancesParts& l) {
    l.instances_state.update([](instance_form::InstancesState& state) { state.version_menu_open ^= true; });
}

// A row of the version menu chooses its version (none for Latest) and closes the menu.
void on_pick_varneth_version(InstancesParts& l, std::optional<std::string> const& version) {
    // Only the version is written. Picking a row under "Other builds" leaves the channel as it
    // was, so going back to Latest later follows that same channel.
    l.form.update([&](std::optional<form_ns::InstanceForm>& form) {
        if (form) form->version = version;
    });
    // The menu's flag is cleared in an update of its own, so the menu closes even if the form is
    // gone by the time the row is pressed.
    l.instances_state.update([](instance_form::InstancesState& state) { state.version_menu_open = false; });
}

// The glass look of the Varneth version choice: the channel select and its hint, the
// button naming what the instance will play, and under it the menu of versions to pin.
Element glass_version_choice(DialogView const& view, std::vector<std::string> const& channel_list,
                             std::vector<std::string> const& others, std::vector<form_ns::StablePick> const& picks,
                             std::string const& label) {
    // The view must hold a form here, as it is read without a check; the section below is handed
    // the form by its caller and reads the channel and pin from it.
    auto const& form = *view.reads.form;
    auto const& palette = view.palette();
    bool stable = form.channel == instances::Channel::Stable;
    bool open = view.reads.state.version_menu_open;
    // The handler runs on a later event, so it takes its own copy of the links instead of holding
    // on to `view`. If they no longer lead to the page's parts, the choice changes nothing and the
    // window is just refreshed.
    auto channel = widgets::select<instances::Channel>(
        "instance-channel",
        {{instances::Channel::Stable, i18n::tr_key("Stable")}, {instances::Channel::Nightly, i18n::tr_key("Nightly")}}, form.channel,
        palette, [links = view.links](instances::Channel const& chosen, ui::Window& window) {
            if (auto parts = links.upgrade()) choose_form_channel(*parts, chosen);
            window.refresh();
        });
    // The same toggle is bound to the mouse press and, through `press_by_key`, to the click. As it
    // flips a flag, running both for one click would leave the menu as it was.
    auto button = glass_ui::hover_glow(div().id("varneth-version-menu").relative().flex_row().items_center()
                                           .justify_between().gap(12).h(44).px(14).rounded(10))
        .border(1).border_color(glass_ui::ink(0.1f)).bg(glass_ui::ink(open ? 0.12f : 0.06f)).cursor_pointer().tab_index(0)
        .on_mouse_down(ui::MouseButton::Left, press(view.links, toggle_version_menu))
        .on_click(press_by_key(view.links, toggle_version_menu));
    button = glass_ui::focus_ring(std::move(button), palette);
    // An open button already has the stronger 0.12 fill, so the hover layer is added only to a
    // closed one. It goes in before the label and the arrow so that they come after it in drawing
    // order.
    if (!open) button = std::move(button).child(glass_ui::hover_fill("varneth-version-menu-hover", glass_ui::k_quick, 0, 10, 0.06f));
    // A flex child doesn't shrink below its text's width unless its minimum is 0, so `min_w(0)` is
    // what lets a long version name be cut short. The arrow is kept from shrinking and stays 16
    // wide.
    button = std::move(button)
        .child(glass_ui::text(i18n::tr_with("Game version: {label}", {{"label", label}}), 14, ui::FontWeight::Medium, 1)
                   .relative().truncate().min_w(0))
        .child(ui::icon("icons/glass/arrow-down-01.svg").size(16).flex_shrink_0().text_color(glass_ui::ink(0.6f)));
    auto body = div().flex_col().gap(8)
        .child(div().flex_row().child(std::move(channel)))
        .child(glass_ui::text(std::string(tr(stable ? "One build a week, fewer surprises" : "Every day's build: newest, may break")),
                              13, ui::FontWeight::Normal, 0.55f))
        .child(div().mt(6).child(std::move(button)));
    // A closed menu ends here, so neither its rows nor the note for Latest are built.
    if (!open) return option_section("Version", std::move(body));

    auto tick = ui::Rgba::hex(palette.accent_set.soft, 1);
    // This lambda borrows from the function around it and is only called while drawing. The
    // handlers outlive that, so `pick` carries its own copy of the tag; an empty tag is the Latest
    // row.
    auto pick_row = [&](std::string id, std::string title, std::string description, bool chosen, std::optional<std::string> tag) {
        auto pick = [tag](InstancesParts& l) { on_pick_varneth_version(l, tag); };
        return glass_ui::focus_ring(option_row(std::move(id), chosen).py(10).tab_index(0)
                                        .child(option_text(std::move(title), std::move(description)))
                                        .child(tick_slot(chosen, tick))
                                        .on_mouse_down(ui::MouseButton::Left, press(view.links, pick))
                                        .on_click(press_by_key(view.links, pick)),
                                    palette);
    };
    auto latest_note = latest_version_note(view.reads.shared, picks, stable);
    // The list holds the keyboard while open; the form's Escape closes it first.
    auto menu = option_list("varneth-versions", 260).focus_trap()
        .child(pick_row("varneth-version-latest", std::string(tr("Latest")), latest_note, !form.version, std::nullopt));
    // An empty `form.version` equals no tag, so with Latest chosen none of these rows is ticked. A
    // row's id is made from its tag, which stays unique because the channel's list and the other
    // builds share no tag.
    for (auto const& tag : channel_list) {
        menu = std::move(menu).child(pick_row("varneth-version-" + tag, version_label(tag, picks, stable),
                                              form_ns::nightly_suffix(tag).value_or(""), form.version == tag, tag));
    }
    // The heading appears only when there are rows for it. These builds go by their display name,
    // since none of them is a weekly pick of the Stable list.
    if (!others.empty()) {
        menu = std::move(menu).child(glass_ui::text(std::string(tr("Other builds")), 12, ui::FontWeight::Medium, 0.55f)
                                         .pt(10).px(16).pb(4));
        for (auto const& tag : others) {
            menu = std::move(menu).child(
                pick_row("varneth-version-" + tag, widgets::version_display_name(tag), "", form.version == tag, tag));
        }
    }
    // The failure is shown only when there is nothing to choose. With one installed build to list,
    // or a pinned one, the rows stand alone even though the fetch failed.
    if (channel_list.empty() && others.empty() && view.versions.release_list_state == home_state::ReleaseList::Failed) {
        // The list could not be fetched: why, and a way to fetch it again.
        menu = std::move(menu)
                   .child(glass_ui::text(view.release_failure, 13, ui::FontWeight::Normal, 1).text_color(glass_ui::danger_ink())
                              .px(16).py(10).id("varneth-versions-failed"))
                   .child(failure_details(view).px(16).pb(10))
                   .child(div().flex_row().px(16).pb(10).child(
                       glass_ui::soft_button("varneth-versions-retry", std::nullopt, std::string(tr("Try again")), 36, palette)
                           .on_mouse_down(ui::MouseButton::Left, window_press(view.refresh_releases))));
    } else if (channel_list.empty() && others.empty()) {
        // Waiting is the only state that says the releases are loading. A list that loaded without
        // giving anything to choose ends at "No version installed".
        menu = std::move(menu).child(
            glass_ui::text(std::string(tr(view.versions.release_list_state == home_state::ReleaseList::Waiting ? "Loading releases…" : "No version installed")), 13,
                           ui::FontWeight::Normal, 0.55f)
                .px(16).py(10).id("varneth-versions-notice"));
    }
    return option_section("Version", std::move(body).child(std::move(menu)));
}

}  // namespace

// Sorts the known versions into the channel's own list and the other builds, with no tag in both,
// then draws them in the current look. A pinned version is always in one of the two, so an open
// menu has a ticked row whatever the form holds.
Element version_choice_section(DialogView const& view, form_ns::InstanceForm const& form) {
    auto const& palette = view.palette();
    bool stable = form.channel == instances::Channel::Stable;
    // No installed versions are passed here, so the weekly picks made from these tags come from
    // the release list alone. Until that list has loaded there are none.
    auto release_tags = view.versions.release_list_state == home_state::ReleaseList::Loaded ? form_ns::choosable_version_tags(view.reads.shared.releases, {})
                                                         : std::vector<std::string>{};
    // Here the installed versions count too. While the release list is loading or has failed, an
    // empty one stands in for it, so installed builds can still be chosen offline.
    auto choosable = form_ns::choosable_version_tags(view.versions.release_list_state == home_state::ReleaseList::Loaded ? view.reads.shared.releases
                                                                                      : std::vector<release_selection::ReleaseRecord>{},
                                                     view.reads.shared.installed_versions);
    auto picks = form_ns::stable_channel_versions(release_tags);
    std::vector<std::string> channel_list;
    if (stable) {
        for (auto const& pick : picks) channel_list.push_back(pick.tag);
    } else {
        // In Nightly a build belongs to the channel when its tag has a nightly date; the order of
        // `choosable` is kept.
        for (auto const& tag : choosable) {
            if (versions::nightly_date(tag)) channel_list.push_back(tag);
        }
    }
    std::vector<std::string> others;
    // Dated builds are left out in both channels: Nightly lists them already, and Stable offers
    // them only as picks. With A dated, B and C undated and B the one pick, Stable lists B, puts C
    // here and leaves out A.
    for (auto const& tag : choosable) {
        if (!versions::nightly_date(tag) && std::find(channel_list.begin(), channel_list.end(), tag) == channel_list.end()) {
            others.push_back(tag);
        }
    }
    // A pin found in neither list is added at the end, or the menu would show no choice at all. In
    // the example above, an instance pinned to A in Stable gets C and then A as its other builds.
    if (form.version && std::find(channel_list.begin(), channel_list.end(), *form.version) == channel_list.end() &&
        std::find(others.begin(), others.end(), *form.version) == others.end()) {
        others.push_back(*form.version);
    }
    auto channels = div().id("instance-channel").flex_row().gap(6);
    // A chip's id is its place in the row.
    static constexpr std::array<std::pair<instances::Channel, std::string_view>, 2> k_channels{
        {{instances::Channel::Stable, i18n::tr_key("Stable")}, {instances::Channel::Nightly, i18n::tr_key("Nightly")}}};
    // Stable is `instance-channel-0` and Nightly `instance-channel-1`, so reordering the array
    // changes which chip an id stands for. Each handler copies its channel, as the loop's variable
    // is gone when the chip is pressed.
    for (std::size_t place = 0; place < k_channels.size(); ++place) {
        auto channel = k_channels[place].first;
        auto name = k_channels[place].second;
        channels = std::move(channels).child(
            chip("instance-channel-" + std::to_string(place), std::string(tr(name)), form.channel == channel, palette)
                .on_mouse_down(ui::MouseButton::Left,
                               press(view.links, [channel](InstancesParts& l) { choose_form_channel(l, channel); })));
    }
    // The label is worked out before the looks part, so both name the pinned version the same way.
    auto label = form.version ? version_label(*form.version, picks, stable) : std::string(tr("Latest"));
    if (palette.glass) return glass_version_choice(view, channel_list, others, picks, label);
    // The blocks field, its list and its rows are square, like every control of that look.
    auto column = div().flex_col().gap(8)
        .child(row("Version", std::move(channels)))
        .child(caption(std::string(tr(stable ? "One build a week, fewer surprises" : "Every day's build: newest, may break")),
                       palette.ink_soft().rgba()))
        .child(div().id("varneth-version-menu").flex_row().items_center().justify_between().gap(12).h(44).px(14)
                   .border(1).border_color(palette.ink_soft().rgba()).cursor_pointer().tab_index(0)
                   .child(widgets::type_text("ui").child(ui::text(i18n::tr_with("Game version: {label}", {{"label", label}}))))
                   .child(ui::text(view.reads.state.version_menu_open ? "\u25B4" : "\u25BE"))
                   .on_mouse_down(ui::MouseButton::Left, press(view.links, toggle_version_menu))
                   .on_click(press_by_key(view.links, toggle_version_menu)));
    // As in the glass look, a closed menu stops here with just the channel chips, the hint and the
    // button.
    if (!view.reads.state.version_menu_open) return column;
    auto pick_row = [&](std::string id, std::string title, std::string description, bool chosen,
                        std::optional<std::string> tag) {
        // The caption is left out when there is no description, so a row without one is a single
        // line instead of keeping an empty one under its title.
        auto text = div().flex_col().flex_1().child(widgets::type_text("ui").child(ui::text(std::move(title))));
        if (!description.empty()) text = std::move(text).child(caption(std::move(description), palette.ink_soft().rgba()));
        auto pick = [tag](InstancesParts& l) { on_pick_varneth_version(l, tag); };
        // The rows have the same ids as in the glass look. The mark's column is 20 wide even when
        // empty, so the titles keep the same width whether a row is chosen or not.
        return glass_ui::focus_ring(div().id(std::move(id)).flex_row().items_center().gap(10).px(12).py(8).cursor_pointer()
                                        .tab_index(0).bg(chosen ? palette.control.rgba() : ui::Rgba{0, 0, 0, 0})
                                        .child(std::move(text))
                                        .child(div().w(20).child(ui::text(chosen ? "\u2713" : "")))
                                        .on_mouse_down(ui::MouseButton::Left, press(view.links, pick))
                                        .on_click(press_by_key(view.links, pick)),
                                    palette);
    };
    auto latest_note = latest_version_note(view.reads.shared, picks, stable);
    auto menu = div().id("varneth-versions").focus_trap().flex_col().gap(2).p(6).max_h(260).overflow_y_scroll()
        .child(pick_row("varneth-version-latest", std::string(tr("Latest")), latest_note, !form.version, std::nullopt));
    for (auto const& tag : channel_list) {
        menu = std::move(menu).child(pick_row("varneth-version-" + tag, version_label(tag, picks, stable),
                                              form_ns::nightly_suffix(tag).value_or(""), form.version == tag, tag));
    }
    if (!others.empty()) {
        menu = std::move(menu).child(caption(std::string(tr("Other builds")), palette.ink_soft().rgba()));
        for (auto const& tag : others) {
            menu = std::move(menu).child(
                pick_row("varneth-version-" + tag, widgets::version_display_name(tag), "", form.version == tag, tag));
        }
    }
    // The same rule as in the glass look: the failure, loading and empty lines stand in for rows
    // and never appear beside them.
    if (channel_list.empty() && others.empty()) {
        if (view.versions.release_list_state == home_state::ReleaseList::Failed) {
            // The list could not be fetched: why, and a way to fetch it again.
            menu = std::move(menu)
                       .child(caption(view.release_failure, palette.danger.rgba()).id("varneth-versions-failed"))
                       .child(failure_details(view).px(12))
                       .child(div().flex_row().px(12).py(4).child(
                           widgets::button("varneth-versions-retry", "Try again", widgets::ButtonKind::Secondary, palette)
                               .on_mouse_down(ui::MouseButton::Left, window_press(view.refresh_releases))));
        } else {
            menu = std::move(menu).child(caption(
                std::string(tr(view.versions.release_list_state == home_state::ReleaseList::Waiting ? "Loading releases…" : "No version installed")),
                palette.ink_soft().rgba()));
        }
    }
    return std::move(column).child(std::move(menu));
}

}  // namespace varneth::instances_page::detail
