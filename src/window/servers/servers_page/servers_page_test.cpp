// The servers page's rules without a window: what the fields accept, which names get
// command buttons, why a server can't be deleted, and how messages change the state.
#include "window/servers/servers_page/servers_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "services/i18n/i18n.hpp"
#include "services/i18n/languages.hpp"
#include "servers/hosting/server_programs.hpp"
#include "servers/hosting/test_server_stand_in.hpp"
#include "support/temp_root.hpp"
#include "ui/image/picture.hpp"

namespace varneth::servers_page {
namespace {

// Collects what the workers post; the page never waits for them here.
struct Posted {
    // Both members are shared pointers so that a worker finishing after the test body has ended
    // still has a live mutex and list to write to. Copies of a Posted share one list.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<ServerPageMessage>> messages = std::make_shared<std::vector<ServerPageMessage>>();
    // The returned function captures the two pointers by value, not the Posted itself, and locks
    // before it appends, because workers call it from their own threads. Several calls of post()
    // give separate functions that fill the same list.
    Post post() const {
        return [mutex = mutex, messages = messages](ServerPageMessage message) {
            std::lock_guard lock(*mutex);
            messages->push_back(std::move(message));
        };
    }
};

// The first posted message that `holds`, taken off the list; waits up to five seconds
// for a worker to post it.
template <class Holds>
std::optional<ServerPageMessage> take_posted(Posted& posted, Holds holds) {
    // 500 rounds of 10 ms make the five seconds. The first look comes before the first sleep, so a
    // message that is already there costs no wait.
    for (int i = 0; i < 500; ++i) {
        {
            // The lock lives in the inner block so that it is released before the sleep. Held
            // across the sleep, it would keep the workers from posting the very message awaited
            // here.
            std::lock_guard lock(*posted.mutex);
            auto found = std::find_if(posted.messages->begin(), posted.messages->end(), holds);
            if (found != posted.messages->end()) {
                // The message is moved out before the erase, which ends the life of the element
                // `found` points to. Messages that don't match stay in the list in their order, so
                // a later call can still take them.
                auto message = std::move(*found);
                posted.messages->erase(found);
                return std::optional(std::move(message));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Running out of time gives an empty optional rather than a failure, so callers check the
    // result before they use it.
    return std::nullopt;
}

// The status poll: every second with a server selected, every three without, never
// before the list is read or while a poll runs.
TEST(ServersPage, ThePollIsDueEverySecondWithASelectionAndEveryThreeWithout) {
    using namespace std::chrono_literals;
    // A fixed instant stands in for the running clock, so that 999 ms and 1 s after it are exact
    // and the result doesn't depend on how fast the test runs.
    auto const start = Clock::time_point{} + 100s;
    struct Case {
        char const* what;
        bool loaded;
        bool running;
        bool selected;
        // How long ago the last poll was. Without a value last_status_poll keeps its default,
        // which is the page that has never polled.
        std::optional<Clock::duration> since;
        bool due;
    };
    // The times sit on both sides of each limit, and the limit itself counts as due: 999 ms is too
    // early with a selection, 1 s is not. The running poll has 10 s behind it, more than either
    // interval, so nothing but the running flag can hold the next one back.
    Case const cases[] = {
        {"list not read yet", false, false, false, std::nullopt, false},
        {"never polled", true, false, false, std::nullopt, true},
        {"a poll runs", true, true, true, 10s, false},
        {"selected, 999 ms", true, false, true, 999ms, false},
        {"selected, 1 s", true, false, true, 1s, true},
        {"none selected, 2.9 s", true, false, false, 2900ms, false},
        {"none selected, 3 s", true, false, false, 3s, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        ServersPage page;
        page.servers_loaded = c.loaded;
        page.status_poll_running = c.running;
        if (c.selected) page.selected_server = "lobby";
        if (c.since) page.last_status_poll = start;
        EXPECT_EQ(poll_due(page, start + c.since.value_or(0s)), c.due);
    }
}

TEST(ServersPage, TheUpdateOffer) {
    using Json = nlohmann::ordered_json;
    // Builds a status from the three parts the offer reads here. The words of the last update are
    // stored together with a flag, which is true in these cases.
    auto status = [](std::optional<std::string> installed, std::optional<std::string> available,
                     std::optional<std::string> last) {
        hosting::ServerStatus s;
        s.installed = std::move(installed);
        s.available = std::move(available);
        if (last) s.last = std::pair{*last, true};
        return s;
    };
    struct Case {
        char const* name;
        hosting::ServerStatus status;
        std::optional<Json> check;
        std::optional<std::string> runtime;
        UpdateOffer offer;
    };
    // The new version comes from the status first, then from the check's `newest` when its
    // `available` is true. The installed version falls back from the status to the check, then to
    // the shared programs' release, then to "?". A value of another type is passed over:
    // `installed` as the number 3 gives v0.9.0 from the release. Without a check the text doesn't
    // claim "Up to date".
    Case const cases[] = {
        {"the status's tag wins over a check that says up to date", status("v1.2.0", "v1.3.0", std::nullopt),
         Json{{"installed", "v1.2.0"}, {"available", false}, {"newest", "v1.2.0"}}, std::nullopt,
         {"Update available: Varneth v1.3.0 (this server runs v1.2.0). Updating backs up the world first, and goes "
          "back by itself if the new version doesn't start.",
          "v1.3.0"}},
        {"the check's newest, with the check's release", status(std::nullopt, std::nullopt, std::nullopt),
         Json{{"installed", "v1.2.0"}, {"available", true}, {"newest", "v1.4.0"}}, "v0.9.0",
         {"Update available: Varneth v1.4.0 (this server runs v1.2.0). Updating backs up the world first, and goes "
          "back by itself if the new version doesn't start.",
          "v1.4.0"}},
        {"up to date, from the shared programs' release", status(std::nullopt, std::nullopt, std::nullopt),
         Json{{"installed", 3}, {"available", false}}, "v0.9.0", {"Up to date: Varneth v0.9.0.", std::nullopt}},
        {"no source at all", status(std::nullopt, std::nullopt, std::nullopt), Json::object(), std::nullopt,
         {"Up to date: Varneth ?.", std::nullopt}},
        {"no check: the last update's words", status("v1.2.0", std::nullopt, "Updated from v1.1.0."), std::nullopt,
         std::nullopt, {"Varneth v1.2.0. Updated from v1.1.0.", std::nullopt}},
        {"no check, nothing known", status(std::nullopt, std::nullopt, std::nullopt), std::nullopt, std::nullopt,
         {"Varneth ?.", std::nullopt}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer means no check was made, which differs from a check with an empty answer:
        // the empty object reads "Up to date: Varneth ?.", null reads "Varneth ?.".
        EXPECT_EQ(update_offer(c.status, c.check ? &*c.check : nullptr, c.runtime), c.offer);
    }
    struct Number {
        char const* text;
        std::int64_t value;
    };
    // One sign is allowed and the rest must be digits to the end, so "3a" is 0 and not 3. A number
    // too large for 64 bits also gives 0, so a caller can't tell a refused text from a typed zero.
    for (auto const& c : {Number{"+3", 3}, Number{"3a", 0}, Number{"-2", -2}, Number{"", 0}, Number{"+", 0},
                          Number{"-", 0}, Number{"++3", 0}, Number{"+-3", 0}, Number{"99999999999999999999", 0}, Number{"7", 7}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(setting_integer(c.text), c.value);
    }
}

TEST(ServersPage, FieldValues) {
    struct Port {
        char const* text;
        std::optional<std::uint16_t> port;
    };
    // The limits 1024 and 65535 are both included. Spaces around the number, one plus sign and
    // leading zeros are accepted, and the value counts rather than the length: "000000002000" is
    // 2000. A space inside the digits refuses the whole text instead of reading the first part.
    for (auto const& c : {Port{"1023", std::nullopt}, Port{"65536", std::nullopt}, Port{"1024", 1024},
                          Port{"65535", 65535}, Port{"+1024", 1024}, Port{"02000", 2000}, Port{" 25570 ", 25570},
                          Port{"+", std::nullopt}, Port{"-", std::nullopt}, Port{"-2000", std::nullopt},
                          Port{"", std::nullopt}, Port{"25 565", std::nullopt}, Port{"000000002000", 2000}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_port(c.text), c.port);
    }
}

// Enter in a field: the page takes only its own fields; a refused player name or port
// is said in its field, and choosing another server takes those refusals away.
TEST(ServersPage, EnterInTheFieldsTheRefusalsStayInTheirField) {
    Posted posted;
    struct Case {
        line_edit::Field id;
        char const* typed;
        // What submit_field returns: true when the page has dealt with the field, false when Enter
        // there belongs to somebody else. False must also leave the text and the refusal
        // untouched.
        bool own;
        line_edit::Field refused;
        char const* message;
        // The text expected in the field afterwards. A refused entry stays as typed, so the player
        // can correct it instead of typing it again.
        char const* left;
    };
    // "no" has two letters, one short of the minimum. " Alex " passes although it is padded, so
    // the name is judged without its outer spaces while the field keeps them. Port 80 is a valid
    // number below the accepted range.
    Case const cases[] = {
        {line_edit::Field::SavedServerName, "x", false, line_edit::Field::None, "", "x"},
        {line_edit::Field::InviteCode, "ab12cd-34", false, line_edit::Field::None, "", "ab12cd-34"},
        {line_edit::Field::PlayerToAdd, "no", true, line_edit::Field::PlayerToAdd, "A Minecraft name has 3 to 16 letters, digits or underscores.", "no"},
        // A name Minecraft allows waits in the field while no server is selected.
        {line_edit::Field::PlayerToAdd, " Alex ", true, line_edit::Field::None, "", " Alex "},
        {line_edit::Field::ServerPort, "80", true, line_edit::Field::ServerPort, "Use a number from 1024 to 65535 (25565 is Minecraft's own).", "80"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(int(c.id));
        ServersPage page;
        line_edit::TextFields fields;
        fields.by_id(c.id).set_text(c.typed);
        EXPECT_EQ(submit_field(page, fields, c.id, true, std::nullopt, Clock::time_point{}, posted.post()), c.own);
        EXPECT_EQ(fields.invalid_field, c.refused);
        EXPECT_EQ(fields.invalid_message, c.message);
        EXPECT_EQ(fields.text(c.id), c.left);
        // No case may start an action: the entries are foreign, refused, or, like Alex, have no
        // selected server to go to.
        EXPECT_FALSE(page.server_busy);
        // Leaving a server's fields must close an open delete confirmation too. Otherwise the
        // question asked about one server would still be open for the next one.
        page.delete_confirm_open = true;
        leave_server_fields(page, fields);
        EXPECT_FALSE(page.delete_confirm_open);
        EXPECT_EQ(fields.invalid_field, line_edit::Field::None);
    }
    // A refusal of another field stays when the server changes.
    ServersPage page;
    line_edit::TextFields fields;
    // The refusal is put on a field that isn't the page's own, so leave_server_fields has to look
    // at which field is refused before it clears anything.
    fields.invalid_field = line_edit::Field::SavedServerName;
    fields.invalid_message = "taken";
    leave_server_fields(page, fields);
    EXPECT_EQ(fields.invalid_field, line_edit::Field::SavedServerName);
    EXPECT_EQ(fields.invalid_message, "taken");
}

TEST(ServersPage, AnAddedFolderIsNamedByItsLastComponent) {
    struct Case {
        char const* folder;
        char const* name;
    };
    // A trailing slash doesn't make the name empty, and the root, which has no last component,
    // becomes "Server". The byte ff can't occur in UTF-8, so it is replaced by the replacement
    // character, whose UTF-8 bytes are ef bf bd.
    for (auto const& c : {Case{"/srv/games/My World", "My World"}, Case{"/srv/games/My World/", "My World"},
                          Case{"/", "Server"}, Case{"/srv/bad\xff", "bad\xef\xbf\xbd"}}) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(server_folder_name(c.folder), c.name);
    }
}

TEST(ServersPage, StateAndUptimeTexts) {
    struct Up {
        std::uint64_t seconds;
        char const* text;
    };
    // Units are cut off, not rounded: 3599 s is still 59 min. Minutes after hours have two digits,
    // so 3660 s is "1 h 01 min", while hours after days are not padded: 90000 s is 25 hours, hence
    // "1 d 1 h".
    for (auto const& c : {Up{59, "59 s"}, Up{60, "1 min"}, Up{3599, "59 min"}, Up{3660, "1 h 01 min"},
                          Up{86399, "23 h 59 min"}, Up{90000, "1 d 1 h"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(uptime(c.seconds), c.text);
    }
    hosting::ServerStatus status;
    status.phase = "running";
    // A running operation goes before the phase in the label, so a server that is running and busy
    // reads as updating.
    status.busy = "downloading";
    EXPECT_EQ(server_state_label(status), "Updating: downloading");
    status.busy.reset();
    // The pause leaves no trace in the label, whereas a single crash adds the note about the
    // restart.
    status.paused = true;
    status.crashes = 1;
    EXPECT_EQ(server_state_label(status), "Running · restarted after a crash");
    // The crash count and the pause are still set from above, yet the label is a plain "Stopped":
    // the crash note belongs to the running state, and a sleeping server counts as stopped for the
    // player.
    status.phase = "sleeping";
    EXPECT_EQ(server_state_label(status), "Stopped");
    EXPECT_EQ(status_dot_kind(status), 1u);
}

// A stopped server's row names its game mode: the server open in the editor follows the
// edit at once, the others keep what their server.toml said when first read.
TEST(ServersPage, StoppedRowsFollowTheEditedModeOfTheOpenServer) {
    testing::TempRoot root;
    ServersPage page;
    std::vector<ServerEntry> entries;
    for (auto const* name : {"a", "b"}) {
        auto folder = root.path() / name;
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(base::write_file_atomic(folder / "server.toml", "[world]\ngame_mode = \"creative\"\n"));
        entries.push_back({name, folder, std::nullopt});
        // Statuses are keyed by the folder's path as a string, the same text that selected_server
        // holds. A key written in another way would not be found.
        page.server_statuses[folder.string()].phase = "stopped";
    }
    page.hosted_servers = entries;
    // No server is selected yet, so the mode has to come from the file in the server's folder.
    EXPECT_EQ(server_row_state(page, entries[0]), "Creative · stopped");
    page.selected_server = entries[0].dir.string();
    // The three sources now disagree on purpose: the file says creative, the loaded settings
    // adventure and the unsaved edit survival. The expected "Survival" therefore shows that the
    // unsaved edit wins over both others.
    page.server_config = std::make_shared<nlohmann::ordered_json const>(
        nlohmann::ordered_json{{"world", {{"game_mode", "adventure"}}}});
    page.pending_setting_writes.emplace_back("world.game_mode", "survival");
    EXPECT_EQ(server_row_state(page, entries[0]), "Survival · stopped");
    // The row of b must not pick up the edit, which carries a key but no server name and belongs
    // to the selected server.
    EXPECT_EQ(server_row_state(page, entries[1]), "Creative · stopped");
}

TEST(ServersPage, BackupRows) {
    struct Case {
        char const* name;
        BackupLabel label;
    };
    // After the time comes a dash and the kind. Dashes in a version become dots, so
    // "before-v1-2-3" reads v1.2.3, and an unknown kind such as "weekly" is shown as it is. With
    // nothing after the last dash the name isn't taken apart: it becomes the title, with an empty
    // kind. Repeated ".zip" endings are all removed, so "backup.zip.zip" is "backup".
    for (auto const& c : {Case{"2025-03-07_14-05-09-auto.zip", {"2025-03-07 14:05:09 UTC", "Automatic"}},
                          Case{"2025-03-07_14-05-09-before-v1-2-3.zip", {"2025-03-07 14:05:09 UTC", "Before updating to v1.2.3"}},
                          Case{"2025-03-07_14-05-09-before-vX1", {"2025-03-07 14:05:09 UTC", "Before updating to vX1"}},
                          Case{"2025-03-07_14-05-09-before-", {"2025-03-07 14:05:09 UTC", "Before updating to "}},
                          Case{"2025-03-07_14-05-09-weekly", {"2025-03-07 14:05:09 UTC", "weekly"}},
                          Case{"2025-03-07_14-05-09-.zip", {"2025-03-07_14-05-09-", ""}},
                          Case{"backup.zip.zip", {"backup", ""}}, Case{".zip", {"", ""}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backup_label(c.name), c.label);
    }
    // The row's words follow the window's language, as every other text of the page does.
    struct LanguageGuard {
        // Setting English back in a destructor also covers an early way out of the test. The
        // language outlives this test, and the other tests compare with English texts.
        ~LanguageGuard() { i18n::set_language(i18n::english); }
    } guard;
    i18n::set_language(i18n::language_from_code("de"));
    // Makes sure German has its own words for this text. Without that, the comparisons below would
    // hold even if the label ignored the language.
    EXPECT_NE(i18n::tr("Made by hand"), "Made by hand");
    EXPECT_EQ(backup_label("2025-03-07_14-05-09-manual.zip").kind, i18n::tr("Made by hand"));
    EXPECT_EQ(backup_label("2025-03-07_14-05-09-before-v1-2-3.zip").kind,
              i18n::tr_with("Before updating to {version}", {{"version", "v1.2.3"}}));
    i18n::set_language(i18n::english);
    struct Size {
        std::uint64_t bytes;
        char const* text;
    };
    // Units are decimal. Kilobytes are rounded up, so a single byte shows as 1 kB and not as 0,
    // and 999,999 bytes as 1000 kB because the unit is chosen before rounding. Megabytes have one
    // decimal and gigabytes two.
    for (auto const& c : {Size{0, "0 kB"}, Size{1, "1 kB"}, Size{999'999, "1000 kB"}, Size{1'500'000, "1.5 MB"},
                          Size{2'500'000'000, "2.50 GB"}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(backup_size(c.bytes), c.text);
    }
}

TEST(ServersPage, DeleteRefusalsInTheirOrder) {
    ServersPage page;
    page.selected_server = "/srv/a";
    page.server_statuses["/srv/a"].phase = "running";
    // Both reasons hold at first, a running server and the background service, so the answer shows
    // which is named first. The steps below take the reasons away one at a time.
    page.background_service = Tristate::On;
    EXPECT_EQ(delete_refusal(page), "Stop the server before deleting it.");
    page.server_statuses["/srv/a"].phase = "stopped";
    EXPECT_EQ(delete_refusal(page), "Turn off running in the background before deleting it.");
    // Pending means the service's state is not settled yet. It refuses the deletion like On does,
    // but with the text about waiting.
    page.background_service = Tristate::Pending;
    EXPECT_EQ(delete_refusal(page), "Wait for the current operation to finish.");
    page.background_service = Tristate::Off;
    EXPECT_EQ(delete_refusal(page), std::nullopt);
    // The server is stopped and the service off, so the unsaved change alone refuses here.
    // Deleting now would take away the folder that the change is still to be written to.
    page.pending_setting_writes.emplace_back("server.motd", "Hi");
    EXPECT_EQ(delete_refusal(page), "Wait for the current operation to finish.");
}

TEST(ServersPage, WritesConsoleAndProgress) {
    testing::TempRoot root;
    Posted posted;
    line_edit::TextFields fields;
    ServersPage page;
    // The list loader is replaced by one that returns nothing, so a reload of the list during this
    // test can't bring in servers from outside it.
    page.work.load_list = [] { return std::vector<ServerEntry>{}; };
    page.selected_server = (root.path() / "srv").string();
    page.server_config = std::make_shared<nlohmann::ordered_json const>(
        nlohmann::ordered_json{{"server", {{"port", 25565}, {"max_players", 10}, {"motd", "Hi"}}}});

    // Two changes of one key while a write runs leave one queued write, the later one.
    page.settings_writing = true;
    queue_server_setting(page, "server.max_players", "11", posted.post());
    queue_server_setting(page, "server.max_players", "12", posted.post());
    ASSERT_EQ(page.pending_setting_writes.size(), 1u);
    EXPECT_EQ(page.pending_setting_writes.front().second, "12");
    // The loaded settings began with 10 players, and the text follows the unsaved 12. The message
    // has no edit waiting and comes from the loaded settings.
    EXPECT_EQ(server_setting_text(page, "server.max_players"), "12");
    EXPECT_EQ(server_setting_text(page, "server.motd"), "Hi");

    // A refused port leaves the queue as it was; "+1024" is queued as 1024.
    fields.by_id(line_edit::Field::ServerPort).set_text("1023");
    EXPECT_EQ(submit_port(page, fields, posted.post()), "Use a number from 1024 to 65535 (25565 is Minecraft's own).");
    fields.by_id(line_edit::Field::ServerPort).set_text("+1024");
    EXPECT_EQ(submit_port(page, fields, posted.post()), std::nullopt);
    // The queue holds the parsed number written out again, not the typed text, so the plus sign
    // never reaches the setting.
    EXPECT_EQ(page.pending_setting_writes.back(), (std::pair<std::string, std::string>{"server.port", "1024"}));
    fields.by_id(line_edit::Field::ServerMessage).set_text("   ");
    // A message of spaces counts as empty. Unlike submit_port, which returns its refusal,
    // submit_motd puts it on the page as the server problem.
    submit_motd(page, fields, posted.post());
    EXPECT_EQ(page.server_problem, "Type the line players see under the name.");

    // The offered port becomes the pending port and the notice names it.
    page.server_problem_fix = ProblemFix{FixKind::UsePort, 25570};
    // The offered port takes the path of an ordinary setting: it replaces the 1024 still waiting
    // in the queue, and the field is filled with it so that both show the same number.
    apply_problem_fix(page, fields, std::nullopt, posted.post());
    EXPECT_EQ(page.server_notice, "The server now uses port 25570. Press Start again.");
    EXPECT_EQ(server_setting_text(page, "server.port"), "25570");
    EXPECT_EQ(fields.text(line_edit::Field::ServerPort), "25570");

    // "Prepare the game files" copies them from the selected version; one without a
    // server program says what to do instead.
    page.server_problem_fix = ProblemFix{FixKind::PrepareFiles, 0};
    apply_problem_fix(page, fields, std::string("v9.9.9"), posted.post());
    // The copy runs on a worker, so its messages are collected from the list. The progress line is
    // posted before the work's end, and the two are told apart by type, not by position.
    auto copying = take_posted(posted, [](auto const& m) { return std::holds_alternative<ServerActionLine>(m); });
    ASSERT_TRUE(copying);
    EXPECT_EQ(std::get<ServerActionLine>(*copying).line, "Copying the game files prepared for Varneth v9.9.9");
    auto copied = take_posted(posted, [](auto const& m) { return std::holds_alternative<ServerActionFinished>(m); });
    ASSERT_TRUE(copied);
    // The worker's result changes the page when it is applied, not before. A failure becomes a
    // general sentence with the worker's reason in the details, takes back the offer that led to
    // it, and ends the busy state so that another action can start.
    apply(page, fields, std::move(*copied), posted.post());
    EXPECT_EQ(page.server_problem, "Couldn't finish that on the server.");
    EXPECT_EQ(page.server_problem_details, "Varneth v9.9.9 has no server program. Install a newer version on the Versions page.");
    EXPECT_FALSE(page.server_problem_fix);
    EXPECT_FALSE(page.server_busy);

    // Leading slashes go, the command is echoed, the field empties.
    fields.by_id(line_edit::Field::ServerConsole).set_text("  //list ");
    submit_console(page, fields, posted.post());
    ASSERT_FALSE(page.server_console.empty());
    EXPECT_EQ(page.server_console.back(), "> list");
    EXPECT_EQ(fields.text(line_edit::Field::ServerConsole), "");
    // Nothing is left of "///" once the slashes are gone, so there is no command to send and no
    // echo: the console still holds its one line.
    fields.by_id(line_edit::Field::ServerConsole).set_text("///");
    submit_console(page, fields, posted.post());
    EXPECT_EQ(page.server_console.size(), 1u);

    // A full console drops its oldest lines for new ones.
    StatusPolled polled{.log_owner = page.selected_server, .log_cursor = 9};
    for (int i = 0; i < 999; ++i) polled.log_lines.push_back("old " + std::to_string(i));
    apply(page, fields, polled, posted.post());
    EXPECT_EQ(page.server_console.size(), 1000u);
    // Three new lines push out the three oldest: "> list", "old 0" and "old 1". That makes "old 2"
    // the first line, and the cursor moves to the 12 this poll brought.
    apply(page, fields, StatusPolled{.log_owner = page.selected_server, .log_lines = {"a", "b", "c"}, .log_cursor = 12},
          posted.post());
    EXPECT_EQ(page.server_console.size(), 1000u);
    EXPECT_EQ(page.server_console.front(), "old 2");
    EXPECT_EQ(page.server_console.back(), "c");
    EXPECT_EQ(page.server_log_cursor, 12u);

    // Seven progress lines keep the last six.
    for (int i = 0; i < 7; ++i) apply(page, fields, ServerActionLine{std::to_string(i)}, posted.post());
    EXPECT_EQ(page.server_notes.size(), 6u);
    EXPECT_EQ(page.server_notes.front(), "1");
}

TEST(ServersPage, AServerSeenStartingForgetsItsPendingRestartAndAsksItsPvpRuleAgain) {
    testing::TempRoot root;
    Posted posted;
    line_edit::TextFields fields;
    ServersPage page;
    page.work.load_list = [] { return std::vector<ServerEntry>{}; };
    auto folder = (root.path() / "srv").string();
    page.selected_server = folder;
    auto status = [](char const* phase) {
        hosting::ServerStatus status;
        status.phase = phase;
        return status;
    };
    // The first poll gives the page a known phase. A start is recognised by comparing a poll with
    // the one before it, so there has to be a stopped state first.
    apply(page, fields, StatusPolled{.statuses = {{folder, status("stopped")}}}, posted.post());
    page.pvp_rule = Tristate::On;
    page.restart_pending = {"server.max_players"};
    // Still stopped, then running and staying so: only the start resets them.
    apply(page, fields, StatusPolled{.statuses = {{folder, status("stopped")}}}, posted.post());
    EXPECT_EQ(page.pvp_rule, Tristate::On);
    EXPECT_FALSE(page.restart_pending.empty());
    // The change from stopped to running counts as the start. The new process has read the saved
    // settings, so no key waits for a restart any more, and the rule's old answer no longer holds
    // until the server is asked again.
    apply(page, fields, StatusPolled{.statuses = {{folder, status("running")}}}, posted.post());
    EXPECT_TRUE(page.restart_pending.empty());
    EXPECT_EQ(page.pvp_rule, Tristate::Pending);
    EXPECT_TRUE(page.pvp_asking);
    // The test plays the arrived answer by hand, since nothing here applies a message that would
    // end the question. With the new values set, the next poll would reveal a second reset.
    page.pvp_asking = false;
    page.pvp_rule = Tristate::Off;
    page.restart_pending = {"server.motd"};
    // Running after running is no start. If it reset the values too, the page would ask again at
    // each poll and lose restart marks made while the server runs.
    apply(page, fields, StatusPolled{.statuses = {{folder, status("running")}}}, posted.post());
    EXPECT_EQ(page.pvp_rule, Tristate::Off);
    EXPECT_FALSE(page.restart_pending.empty());
}

TEST(ServersPage, CreateNeedsTheEulaAndAnAddedServerIsSelected) {
    testing::TempRoot root;
    Posted posted;
    line_edit::TextFields fields;
    ServersPage page;
    std::vector<ServerEntry> listed;
    // The loader captures the list by reference, so the entry put into it further down is what a
    // later load returns.
    page.work.load_list = [&] { return listed; };
    start_server_creation(page, fields, std::nullopt, posted.post());
    EXPECT_FALSE(page.adding_server_folder);  // no form open
    open_create_form(page, fields, false, "", posted.post());
    // The form is open now but the EULA isn't accepted, so pressing Create raises the warning in
    // the form, which stays open, and no folder work begins.
    start_server_creation(page, fields, std::nullopt, posted.post());
    EXPECT_TRUE(page.server_dialog_state->eula_warning);
    EXPECT_FALSE(page.adding_server_folder);

    listed = {ServerEntry{"Cabin", root.path() / "servers/cabin", std::nullopt}};
    // The new server's arrival is played by applying the message directly. It closes the form,
    // selects the server by its folder path rather than its name, and shows the overview, where
    // the notice tells what to do next.
    apply(page, fields, ServerAdded{.entry = listed.front()}, posted.post());
    EXPECT_FALSE(page.server_dialog_state);
    EXPECT_EQ(page.selected_server, listed.front().dir.string());
    EXPECT_EQ(page.server_notice, "Cabin is ready. Press Start, then give your friends the address below.");
    EXPECT_EQ(page.server_tab, ServerTab::Overview);
}

TEST(ServersPage, WorldCaptionsGiveTheSizeInItsUnit) {
    struct Case {
        std::uint64_t bytes;
        char const* caption;
    };
    // The unit is picked from the byte count before rounding: 999,999,999 bytes are still below a
    // gigabyte and show as 1000.0 MB, one byte more would be 1.00 GB. Small sizes are rounded up
    // to whole kilobytes, as for backups.
    for (auto const& c : {Case{0, "Varneth \u00b7 Survival \u00b7 0 kB"}, Case{1, "Varneth \u00b7 Survival \u00b7 1 kB"},
                          Case{999'999, "Varneth \u00b7 Survival \u00b7 1000 kB"},
                          Case{1'000'000, "Varneth \u00b7 Survival \u00b7 1.0 MB"},
                          Case{999'999'999, "Varneth \u00b7 Survival \u00b7 1000.0 MB"},
                          Case{1'500'000'000, "Varneth \u00b7 Survival \u00b7 1.50 GB"}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(world_caption("Survival", c.bytes), c.caption);
    }
}

TEST(ServersPage, WorldChoicesKeyEachWorldByItsFolder) {
    EXPECT_TRUE(world_choices({}).empty());
    auto world = [](std::string path, std::string name, std::string mode, std::uint64_t size) {
        worlds::World made;
        made.path = path;
        made.name = std::move(name);
        made.mode = std::move(mode);
        made.size = size;
        return made;
    };
    // Two of the three worlds have the same folder. The later one replaces the earlier entry as a
    // whole, so both the title and the caption of /saves/a come from "Alpha again", and two
    // choices remain.
    auto choices = world_choices({world("/saves/a", "Alpha", "Creative", 1'000'000), world("/saves/b", "Beta", "Survival", 1),
                                  world("/saves/a", "Alpha again", "Survival", 0)});
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices.at("/saves/a").title, "Alpha again");
    EXPECT_EQ(choices.at("/saves/a").caption, "Varneth \u00b7 Survival \u00b7 0 kB");
    EXPECT_EQ(choices.at("/saves/b").title, "Beta");
    EXPECT_EQ(choices.at("/saves/b").caption, "Varneth \u00b7 Survival \u00b7 1 kB");
}

TEST(ServersPage, WorldPicturesLandOnlyOnTheFormThatAskedForThem) {
    testing::TempRoot root;
    auto saves = root.varneth_home() / "saves";
    // An empty level.dat is enough for a folder to be listed as a world. No name can be read from
    // it, so the folder's name serves as the title below.
    root.write(saves / "Pictured" / "level.dat", "");
    root.write(saves / "Plain" / "level.dat", "");
    // Two by two pixels with four bytes each make the 16 bytes. The picture is encoded as a real
    // PNG because the worker has to decode it again.
    ui::ImageData icon{0, 2, 2, std::vector<std::uint8_t>(16, 200)};
    root.write(saves / "Pictured" / "icon.png", ui::image::encode_png(icon).value());
    Posted posted;
    line_edit::TextFields fields;
    ServersPage page;

    open_create_form(page, fields, false, "", posted.post());
    ASSERT_EQ(page.server_dialog_state->worlds.size(), 2u);
    EXPECT_EQ(page.server_dialog_state->copy_from, page.server_dialog_state->worlds.front().path);
    EXPECT_TRUE(page.server_dialog_state->world_details.empty());
    EXPECT_TRUE(posted.messages->empty());  // the blocks look reads no pictures
    // Closing the form first makes the second opening start from nothing, so the details checked
    // below can't be left over from the first.
    page.server_dialog_state.reset();

    open_create_form(page, fields, true, "", posted.post());
    // Titles and captions are there as soon as the form opens, while the pictures are read by a
    // worker and arrive later as a message.
    ASSERT_EQ(page.server_dialog_state->world_details.size(), 2u);
    EXPECT_EQ(page.server_dialog_state->world_details[(saves / "Plain").string()].title, "Plain");
    std::optional<ServerPageMessage> read;
    // Waits up to ten seconds, 2000 rounds of 5 ms, and copies the message instead of taking it
    // off the list. The lock is released before the sleep so that the worker can post.
    for (int i = 0; i < 2000 && !read; ++i) {
        {
            std::lock_guard lock(*posted.mutex);
            if (!posted.messages->empty()) read = posted.messages->front();
        }
        if (!read) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(read);
    auto pictures = std::get<WorldPicturesRead>(*read);
    // The world without an icon.png has no entry at all, rather than an entry with an empty
    // picture.
    ASSERT_EQ(pictures.pictures.size(), 1u);
    EXPECT_EQ(pictures.pictures.begin()->first, (saves / "Pictured").string());

    auto stale = pictures;
    // The answer carries the worlds it was read for. With one removed they no longer match the
    // open form's, which is how an answer meant for an earlier form is recognised and dropped.
    stale.worlds.pop_back();
    apply(page, fields, stale, posted.post());
    EXPECT_TRUE(page.server_dialog_state->world_pictures.empty());
    apply(page, fields, pictures, posted.post());
    EXPECT_EQ(page.server_dialog_state->world_pictures.size(), 1u);
    page.server_dialog_state.reset();
    // An answer that comes after the form was closed must be ignored. It may neither touch the
    // absent form nor open a new one.
    apply(page, fields, pictures, posted.post());
    EXPECT_FALSE(page.server_dialog_state);
}

// The glass dialog's summary: the name or "My server", the settings line, and the world
// line, a chosen copy winning over a typed seed.
TEST(CreateSummary, ReadsTheFormAsCreateWouldMakeIt) {
    // The summary is checked for having a picture, not for what it shows, so an empty image will
    // do.
    auto picture = std::make_shared<ui::ImageData const>();
    ServerDialogState copying;
    copying.worlds = {{"Home", "/saves/Home"}, {"Farm", "/saves/Farm"}};
    copying.copy_from = std::filesystem::path("/saves/Farm");
    copying.new_world = false;
    // The title read from the world differs from the folder's listed name "Farm", so the summary's
    // "A copy of Big Farm" shows that the details win.
    copying.world_details["/saves/Farm"] = WorldDetail{"Big Farm", ""};
    copying.world_pictures["/saves/Farm"] = picture;
    ServerDialogState open_to_all;
    open_to_all.game_mode = "creative";
    open_to_all.difficulty = "hard";
    open_to_all.max_players = 4;
    open_to_all.friends_only = false;
    ServerDialogState unknown_mode;
    // A mode the page has no label for gives an empty text and not the raw word, so the settings
    // line then begins with its separator.
    unknown_mode.game_mode = "hardcore";
    struct Case {
        // The form holds the choices, while the name and the seed live in the text fields, which
        // is why they are separate here. Both are trimmed: a name of two spaces counts as none,
        // and " 42 " becomes seed 42. The copying case also has a seed typed, which its world line
        // must not mention.
        ServerDialogState form;
        std::string name, seed;
        std::string title, settings, world;
        bool picture;
    } const cases[] = {
        {ServerDialogState{}, "  ", "", "My server", "Survival · Normal · up to 10 players · friends only",
         "A new world with a random seed", false},
        {ServerDialogState{}, " Castle ", " 42 ", "Castle", "Survival · Normal · up to 10 players · friends only",
         "New world, seed 42", false},
        {copying, "", "42", "My server", "Survival · Normal · up to 10 players · friends only", "A copy of Big Farm", true},
        {open_to_all, "", "", "My server", "Creative · Hard · up to 4 players · anyone with the address",
         "A new world with a random seed", false},
        {unknown_mode, "", "", "My server", " · Normal · up to 10 players · friends only", "A new world with a random seed",
         false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.title + " / " + c.world);
        line_edit::TextFields fields;
        fields.by_id(line_edit::Field::NewServerName).set_text(c.name);
        fields.by_id(line_edit::Field::WorldSeed).set_text(c.seed);
        auto summary = create_summary(c.form, fields);
        EXPECT_EQ(summary.title, c.title);
        EXPECT_EQ(summary.settings, c.settings);
        EXPECT_EQ(summary.world, c.world);
        EXPECT_EQ(summary.picture != nullptr, c.picture);
    }
}

// Edits show at once in the loaded settings as their entry's type; an edit of an entry
// the settings lack, or of a key without a section, leaves them as they were. Once the
// write has ended, the settings are read again.
// A setting's text: the newest unsaved edit first, else the loaded document's value as
// text (a string as it is, anything else as compact JSON), else nothing; the status is
// the stopped default until one arrives for the selected server.
TEST(ServersPage, SettingTextsAndTheSelectedStatus) {
    using Json = nlohmann::ordered_json;
    ServersPage page;
    EXPECT_EQ(server_setting_text(page, "server.motd"), "");
    // The queue is filled directly because queue_server_setting would have replaced the first
    // message by the second. With both present, the later "b" has to win over "a".
    page.pending_setting_writes = {{"server.motd", "a"}, {"server.port", "25570"}, {"server.motd", "b"}};
    EXPECT_EQ(server_setting_text(page, "server.motd"), "b");
    page.pending_setting_writes.clear();
    page.server_config = std::make_shared<Json const>(Json{
        {"server", {{"port", 25566}, {"whitelist", true}, {"motd", "Hi"}, {"gone", nullptr}, {"ops", {"ann"}}}},
        {"flat", "not a table"}});
    struct Case {
        char const* key;
        char const* text;
    };
    // Absent keys, absent sections and null read as empty text. So does a key below `flat`, whose
    // value is a string and can't be looked into like a section.
    for (auto const& each : {Case{"server.port", "25566"}, Case{"server.whitelist", "true"}, Case{"server.motd", "Hi"},
                             Case{"server.ops", R"(["ann"])"}, Case{"server.gone", ""}, Case{"server.absent", ""},
                             Case{"backups.every", ""}, Case{"flat.key", ""}}) {
        SCOPED_TRACE(each.key);
        EXPECT_EQ(server_setting_text(page, each.key), each.text);
    }

    EXPECT_EQ(selected_server_status(page).phase, "stopped");
    page.server_statuses["/srv/a"].phase = "running";
    // A status known for some server must not be shown while none is selected. The same goes for
    // /srv/b below, which is selected but has no status of its own yet.
    EXPECT_EQ(selected_server_status(page).phase, "stopped");
    page.selected_server = "/srv/b";
    EXPECT_EQ(selected_server_status(page), hosting::server_status_default());
    page.selected_server = "/srv/a";
    EXPECT_EQ(selected_server_status(page).phase, "running");
}

TEST(ServersPage, EditsShowInTheLoadedSettingsByTheirEntrysType) {
    using namespace std::chrono_literals;
    testing::TempRoot root;
    Posted posted;
    line_edit::TextFields fields;
    ServersPage page;
    page.work.load_list = [] { return std::vector<ServerEntry>{}; };
    page.selected_server = (root.path() / "srv").string();
    using Json = nlohmann::ordered_json;
    // The sections hold one entry for each case below, with the type that decides how an edit is
    // read: whole numbers, booleans, a text and a fraction.
    page.server_config = std::make_shared<Json const>(Json{
        {"server", {{"port", 25565}, {"max_players", 10}, {"view", 8}, {"big", 1}, {"small", 1}, {"slots", 4},
                    {"pvp", true}, {"hardcore", false}, {"motd", "Hi"}}},
        {"world", {{"ratio", 0.5}}},
        {"flat", "not a table"}});
    // A whole number that can't be read becomes null: "+", "+-5" and 9223372036854775808, one
    // above the largest 64-bit value. The smallest one still fits, "-0" is 0 and "+12" is 12. For
    // a boolean "true" is true and "yes" is false. The fraction is kept as the text "1.5". The
    // last three keys have no entry to change.
    struct Edit {
        char const* key;
        char const* value;
    } const edits[] = {
        {"server.port", "+"},          {"server.max_players", "-0"},  {"server.view", "+-5"},
        {"server.big", "9223372036854775808"}, {"server.small", "-9223372036854775808"}, {"server.slots", "+12"},
        {"server.pvp", "yes"},         {"server.hardcore", "true"},   {"server.motd", "Hello"},
        {"world.ratio", "1.5"},        {"motd", "no section"},        {"server.absent", "x"},
        {"flat.key", "x"},
    };
    // With a write said to be running, the edits pile up in the queue, yet the loaded settings
    // already change with each of them.
    page.settings_writing = true;
    for (auto const& edit : edits) queue_server_setting(page, edit.key, edit.value, posted.post());
    page.settings_writing = false;
    // Now that no write runs, queueing one more change starts the worker, which takes the whole
    // waiting queue along: the queue is empty right afterwards.
    queue_server_setting(page, "server.motd", "Hello", posted.post());
    EXPECT_TRUE(page.settings_writing);
    EXPECT_TRUE(page.pending_setting_writes.empty());
    Json const expected{
        {"server", {{"port", nullptr}, {"max_players", 0}, {"view", nullptr}, {"big", nullptr},
                    {"small", std::numeric_limits<std::int64_t>::min()}, {"slots", 12}, {"pvp", false},
                    {"hardcore", true}, {"motd", "Hello"}}},
        {"world", {{"ratio", "1.5"}}},
        {"flat", "not a table"}};
    // Compares the whole document, so an entry added for an unknown key would show. An
    // ordered_json object also compares the order of its entries, so an edit must keep its entry
    // in place.
    EXPECT_EQ(*page.server_config, expected);
    EXPECT_EQ(server_setting_text(page, "server.port"), "");

    auto take = [&](auto holds) { return take_posted(posted, holds); };
    auto written = take([](auto const& m) { return std::holds_alternative<ServerEditsApplied>(m); });
    ASSERT_TRUE(written);
    // The end of the write clears the flag when its message is applied and sends a worker to read
    // the settings again, whose answer is awaited below.
    apply(page, fields, std::move(*written), posted.post());
    EXPECT_FALSE(page.settings_writing);
    EXPECT_TRUE(take([](auto const& m) { return std::holds_alternative<ServerDetailsRead>(m); })) << "the settings are read again";
}

// A change still queued when the player picks another server is written to the server
// it was made on, after the write that was running, and that write's answer is not
// shown on the server picked since.
TEST(ServersPage, ChangesQueuedBeforeAnotherServerIsPickedStillReachTheirServer) {
    using namespace std::chrono_literals;
    testing::TempRoot root;
    testing::ServerStandIn stand_in(root);
    // The staged server program is the stand-in's version.
    std::filesystem::create_directories(hosting::server_runtime_dir());
    // The link named "current" is how the page's workers find the server program, and its parent
    // folder has to exist before the link can be made.
    std::filesystem::create_directory_symlink(root.launcher_home() / "versions" / stand_in.version(),
                                              hosting::server_runtime_dir() / "current");
    Posted posted;
    line_edit::TextFields fields;
    ServersPage page;
    page.work.load_list = [] { return std::vector<ServerEntry>{}; };
    auto a = root.path() / "a", b = root.path() / "b";
    for (auto const& folder : {a, b}) {
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(base::write_file_atomic(folder / "server.toml", "[server]\nmotd = \"Hi\"\n"));
    }
    page.selected_server = a.string();
    // No write runs yet, so the first change goes out at once. The second has to wait, since the
    // flag stays set until an answer is applied, and that happens only at the end of this test.
    queue_server_setting(page, "server.motd", "First", posted.post());
    ASSERT_TRUE(page.settings_writing);
    queue_server_setting(page, "server.motd", "Second", posted.post());
    // Choosing b must send the waiting change along with a's folder. Left in the queue, it would
    // later be written to b or be lost.
    change_selection(page, fields, b.string(), posted.post());
    auto writes = [&] {
        std::vector<std::vector<std::string>> found;
        for (auto const& call : stand_in.calls()) {
            // A recorded call holds the folder at 1, the command at 2 and 3, and the change as
            // key=value at 4. The size is checked first because other calls may be too short to
            // have those places.
            if (call.size() > 3 && call[2] == "config" && call[3] == "set") found.push_back(call);
        }
        return found;
    };
    for (int i = 0; i < 500 && writes().size() < 2; ++i) std::this_thread::sleep_for(10ms);
    auto done = writes();
    // The two calls must come in the order the changes were made. The other way round, "First"
    // would be written last and overwrite the newer message.
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0][1], a.string());
    EXPECT_EQ(done[0][4], "server.motd=First");
    EXPECT_EQ(done[1][1], a.string());
    EXPECT_EQ(done[1][4], "server.motd=Second");

    // Both answers arrive while b is shown: neither speaks for b.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(*posted.mutex);
            if (std::count_if(posted.messages->begin(), posted.messages->end(), [](auto const& m) {
                    return std::holds_alternative<ServerEditsApplied>(m);
                }) == 2) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    std::vector<ServerPageMessage> arrived;
    {
        std::lock_guard lock(*posted.mutex);
        // The messages are moved out under the lock and applied without it. Applying one can post
        // another through the same mutex, which would block forever if this thread still held it.
        arrived = std::move(*posted.messages);
    }
    for (auto& message : arrived) {
        // Plants a problem in both answers, whatever the writes really returned, so that the page
        // would show it if it took an answer for a as one for b.
        if (auto* written = std::get_if<ServerEditsApplied>(&message)) written->problem = "a's problem";
        apply(page, fields, std::move(message), posted.post());
    }
    // The answers for a still end the writing state although b is selected. If they were dropped
    // entirely, changes made on b would wait in the queue for good.
    EXPECT_FALSE(page.settings_writing);
    EXPECT_FALSE(page.server_problem);
}

// What the server program answers to a write: the keys it names for a restart wait for
// one only while the server runs, and an answer of another shape is the server's
// problem, said on the page.
TEST(ServersPage, TheWriteAnswerMarksItsRestartKeysWhileRunningAndAnOddAnswerIsAProblem) {
    testing::TempRoot root;
    testing::ServerStandIn stand_in(root);
    std::filesystem::create_directories(hosting::server_runtime_dir());
    std::filesystem::create_directory_symlink(root.launcher_home() / "versions" / stand_in.version(),
                                              hosting::server_runtime_dir() / "current");
    auto folder = root.path() / "a";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(base::write_file_atomic(folder / "server.toml", "[server]\nmotd = \"Hi\"\n"));
    // The first three answers have the right shape: a key is marked when it is listed under
    // `restart` and `running` is true. In the others `restart` is a text, `running` is a text, the
    // whole answer is an array, or it isn't JSON. Those mark nothing and raise a problem.
    struct Case {
        char const* answer;
        std::set<std::string> pending;
        bool problem;
    } const cases[] = {
        {R"({"applied":["server.motd"],"restart":["server.motd"],"running":true})", {"server.motd"}, false},
        {R"({"applied":["server.motd"],"restart":["server.motd"],"running":false})", {}, false},
        {R"({"applied":["server.motd"],"restart":[],"running":true})", {}, false},
        {R"({"restart":"server.motd","running":true})", {}, true},
        {R"({"restart":["server.motd"],"running":"yes"})", {}, true},
        {R"([["server.motd"],["server.motd"],true,1])", {}, true},
        {"not json", {}, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.answer);
        // The answer is handed to printf as an argument, so nothing in it is read as a format. It
        // stands in single quotes, which works as long as no answer contains one itself. Config
        // commands other than `set` don't take this branch.
        stand_in.answer("config", std::string("if [ \"$2\" = set ]; then printf '%s\\n' '") + c.answer +
                                      "'; exit 0; fi");
        Posted posted;
        line_edit::TextFields fields;
        // A new page for each case keeps the marks and problems of one answer out of the next. It
        // has no status for the server, so whether the server runs can come only from the answer
        // itself.
        ServersPage page;
        page.work.load_list = [] { return std::vector<ServerEntry>{}; };
        page.selected_server = folder.string();
        queue_server_setting(page, "server.motd", "Hello", posted.post());
        auto written = take_posted(posted, [](auto const& m) { return std::holds_alternative<ServerEditsApplied>(m); });
        ASSERT_TRUE(written);
        apply(page, fields, std::move(*written), posted.post());
        EXPECT_EQ(page.restart_pending, c.pending);
        EXPECT_EQ(page.server_problem.has_value(), c.problem) << page.server_problem.value_or("");
    }
}

}  // namespace
}  // namespace varneth::servers_page
