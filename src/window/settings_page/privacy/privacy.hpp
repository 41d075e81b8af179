// The data-collection section's own data: the "Your data" row with the outbox's count,
// the preview of exactly what would be sent and the deletion of what was sent. The
// preview, the count and the deletion (a request to the service) run on a worker and
// answer as window tasks; a second job waits for the first. The views read the shared
// records, the first run's data-collection state and the section's own; the handlers
// write the section's state through the page's handle, and what reaches beyond it (the
// consent, the settings) they ask of the window (`PrivacyWindow`).
// Thread rule: the UI thread; the worker only holds the window's sender.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/element.hpp"
#include "services/i18n/i18n.hpp"
#include "game/telemetry/consent.hpp"
#include "window/root/launcher/first_run.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/settings_page/state/settings_state.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::settings_page::privacy {

using launcher::DataCollectionState;
using launcher::PageContext;

// What the section asks of the window beyond its own state; the render root binds it.
struct PrivacyWindow {
    // A report kind's switch shown `shown`: the consent saved with that kind flipped
    // (`report_choices`).
    std::function<void(bool shown, bool telemetry::Choices::*flag)> set_report_choice;
    // The consent a deletion left (a new install ID), taken in by the window lent to the
    // worker's answer.
    std::function<void(launcher::Launcher&, telemetry::Consent)> adopt_consent;
};

// What the section's handlers hold: the page's state, what the window lends them, and
// the page visit they were drawn in (each visit lists the outbox again).
struct PrivacyHandles {
    SettingsHandle state;
    PageContext context;
    std::uint32_t page_requests = 0;
};

// A kind of report the user may switch on: its switch, its English title (also the key
// of its "What's sent?" detail), description and detail, and its flag in the choices.
// The benchmark kind's detail names the results site and is built when shown.
struct ReportKind {
    char const* id;
    std::string_view title;
    std::string_view description;
    std::string_view detail;
    bool telemetry::Choices::*flag;
};
// The four kinds in the consent's order: performance, crashes, bugs, benchmarks.
std::array<ReportKind, 4> const& report_kinds();
// The kind's detail as shown, translated.
std::string report_detail(ReportKind const& kind);

inline constexpr std::string_view k_ping_key = i18n::tr_key("\"I'm playing\" ping");
inline constexpr std::string_view k_ping_description =
    i18n::tr_key("Tells Varneth, anonymously, that you're playing, so the launcher can show how many people play right now.");
inline constexpr std::string_view k_ping_detail = i18n::tr_key(
    "While you play, the game sends an anonymous \"I'm playing\" ping once a minute, so the launcher can show how many people "
    "play Varneth right now. It holds: a random number made when the game starts and forgotten when it closes, the Varneth "
    "version, your OS (Linux, macOS or Windows), and whether you have a world open to LAN or friends. It doesn't hold: your "
    "account, your install ID, world or server names, or anything you do in the game, and the server doesn't keep your IP "
    "address. It is on unless you turn it off.");
inline constexpr std::string_view k_never_sent = i18n::tr_key(
    "Never sent: your account name or UUID, world names, server addresses, chat, or your IP address. Each report is dated to "
    "the day, under a random install ID you can delete.");

// Opens the detail of the row with this key, or closes it when open.
void toggle_sent_detail(PrivacyState& privacy, std::string_view key);
// A collection row's description, and its foot: the "What's sent?" link (element id =
// the key), as wide as its words, and under it, while open, the detail ("{key} detail").
// The row puts the foot under the description and after its switch, so Tab reaches the
// switch first, as a reader does.
struct CollectionDescription {
    ui::Element text;
    ui::Element sent;
};
CollectionDescription collection_description(PrivacyState const& privacy, palette::Palette const& palette,
                                             SettingsHandle const& state, PageContext const& context, std::string_view key,
                                             std::string description, std::string detail);
// What the switch of a report kind shown `shown` saves: all four flags with that one
// flipped, starting from all off while the consent is unanswered.
telemetry::Choices report_choices(telemetry::Consent const& consent, bool shown, bool telemetry::Choices::*flag);
// The whole section: intro, the four report rows, the ping row with the caller's
// switch, "Your data", the never-sent note, the outcome and the preview.
ui::Element data_collection_section(PrivacyState const& privacy, shared_state::Shared const& shared,
                                    DataCollectionState const& data_collection, PrivacyHandles const& handles,
                                    PrivacyWindow const& window, ui::Element ping_switch);

// The install ID shortened, then the outbox's count or that sending is switched off.
std::string data_line(PrivacyState const& privacy, DataCollectionState const& data_collection);

// "View what would be sent": loads the preview, or hides the one shown.
void toggle_preview(PrivacyHandles const& handles);
// The first click arms the button ("Delete everything?"); the second deletes.
void delete_my_data_click(PrivacyHandles const& handles, PrivacyWindow const& window);
// Lists the outbox when its count is not known yet, or was counted on an earlier visit
// of the page, and nothing runs.
void count_outbox_when_needed(SettingsEntity& state, PageContext const& context, std::uint32_t page_requests);

// The "Your data" row.
ui::Element data_rows(PrivacyState const& privacy, palette::Palette const& palette, DataCollectionState const& data_collection,
                      PrivacyHandles const& handles, PrivacyWindow const& window);
// The loaded preview: its caption and the JSON in a scrolling box ("data-json"); none
// while no preview is loaded. The consent prompt shows the same view.
std::optional<ui::Element> collection_details(PrivacyState const& privacy, palette::Palette const& palette);

}  // namespace varneth::settings_page::privacy
