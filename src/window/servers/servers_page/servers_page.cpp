/*
 * Carries out what the player does on the servers page and keeps its state. Functions on the
 * window's thread change ServersPage and hand slow hosting work to detached workers, which own
 * copies of their input and answer through Post. apply takes each answer back into the page and
 * clears the flag that its start had set. An operation claims server_busy through begin_operation,
 * while setting edits are queued, written in ticket order and then read again. Answers about one
 * server carry its folder, so late ones can be told from those of the server now selected.
 */
#include "window/servers/servers_page/servers_page.hpp"

#include <algorithm>
#include <charconv>
#include <exception>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "content/port/jar_cache/jar_cache.hpp"
#include "runs/launch/game_environment.hpp"
#include "runs/launch/varneth_launch.hpp"
#include "game/worlds/worlds.hpp"
#include "servers/hosting/server_lifecycle.hpp"
#include "servers/hosting/server_list.hpp"
#include "servers/hosting/server_programs.hpp"
#include "servers/hosting/server_reads.hpp"
#include "servers/hosting/server_start.hpp"
#include "servers/hosting/server_tasks.hpp"
#include "servers/hosting/started_servers.hpp"
#include "services/data_location/paths.hpp"
#include "services/desktop/opener.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/heads/heads.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/instance_pictures/instance_pictures.hpp"
#include "window/kit/widgets/server_worker.hpp"

namespace varneth::servers_page {

namespace {

// Translates at once and returns an owned string. Text marked with i18n::tr_key stays English
// until it is drawn, so the two are not interchangeable where the language may change in between.
std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// Starts a worker; a thread that can't start is the page's problem, never the end of
// the program.
template <class F>
bool spawn_worker(ServersPage& page, F&& body) {
    try {
        // Nobody joins the thread, so the body must own whatever it uses and may reach the page
        // only by posting a message.
        std::thread(std::forward<F>(body)).detach();
        return true;
    } catch (std::system_error const& error) {
        // The body never ran, so no message will come to end the work. Callers that set a flag
        // before starting must clear it themselves when this returns false.
        page.server_problem = i18n::tr_key("Couldn't start a worker.");
        page.server_problem_details = error.what();
        // A fix left from an earlier problem would otherwise be offered under this one.
        page.server_problem_fix.reset();
        return false;
    }
}

// Picks the button offered under a problem. The number matters for UsePort alone and is 0 for the
// others; a port in use without a suggested replacement gets no button.
std::optional<ProblemFix> fix_of(hosting::StartProblem const& problem) {
    switch (problem.kind) {
        case hosting::ProblemKind::PortInUse:
            if (problem.suggested_port) return ProblemFix{FixKind::UsePort, *problem.suggested_port};
            return std::nullopt;
        case hosting::ProblemKind::GameFiles: return ProblemFix{FixKind::PrepareFiles, 0};
        case hosting::ProblemKind::Eula: return ProblemFix{FixKind::AcceptEula, 0};
        case hosting::ProblemKind::DidNotStart: return ProblemFix{FixKind::OpenLogs, 0};
        case hosting::ProblemKind::Other: return std::nullopt;
    }
    // Reached only by a value outside the listed kinds, since every case above returns.
    return std::nullopt;
}

// What the page says of hosting's problem: the kinds the player acts on in a sentence
// of their own, any other as `otherwise`; hosting's text goes under it when it says more.
// The sentence is kept in English and translated as the page draws it, so that it
// follows the language chosen meanwhile.
std::pair<std::string, std::optional<std::string>> problem_words(hosting::StartProblem const& problem,
                                                                 std::string_view otherwise) {
    std::string_view sentence = otherwise;
    switch (problem.kind) {
        case hosting::ProblemKind::PortInUse:
            sentence = i18n::tr_key("Another program already uses the server's port (maybe another server). Use a free "
                                    "port instead: friends then add it to the address.");
            break;
        case hosting::ProblemKind::GameFiles:
            sentence = i18n::tr_key("The server needs the game files from your own Minecraft. Prepare them: it takes a "
                                    "few minutes, once.");
            break;
        case hosting::ProblemKind::Eula: sentence = i18n::tr_key("Running a server needs your agreement to the Minecraft EULA."); break;
        case hosting::ProblemKind::DidNotStart: sentence = i18n::tr_key("The game didn't start. Its log below says why."); break;
        case hosting::ProblemKind::Other: break;
    }
    std::optional<std::string> details;
    // When hosting's text is the very sentence already chosen, showing it again underneath would
    // say the same thing twice.
    if (problem.message != sentence) details = problem.message;
    return {std::string(sentence), std::move(details)};
}

// The end of an operation hosting refused.
ServerActionFinished refused(hosting::StartProblem const& problem) {
    auto [sentence, details] = problem_words(problem, i18n::tr_key("Couldn't finish that on the server."));
    return ServerActionFinished{.problem = std::move(sentence), .details = std::move(details), .fix = fix_of(problem)};
}

// Turns a hosting result into the message that ends an operation. The notice is used on success
// alone; a failure drops it and goes through refused, which adds the sentence, details and fix.
ServerActionFinished ended(hosting::ServerResult<void> const& outcome, std::string notice = {}) {
    if (outcome) return ServerActionFinished{.notice = std::move(notice)};
    return refused(outcome.error());
}

}  // namespace

// Leaves the entry unset, which is how apply tells a failed creation from a finished one.
ServerAdded create_failed(hosting::StartProblem const& problem) {
    auto [sentence, details] = problem_words(problem, i18n::tr_key("Couldn't create the server."));
    return ServerAdded{.problem = std::move(sentence), .details = std::move(details), .fix = fix_of(problem)};
}

namespace {

// Wraps each progress line in a message, so a worker can report without touching the page; apply
// adds it to the bounded notes.
hosting::Progress progress_of(Post post) {
    return [post = std::move(post)](std::string const& line) { post(ServerActionLine{line}); };
}

// Readies the Java jars the described game's ported mods need before it starts; the
// missing ones are downloaded only when the player says yes to `ask`.
hosting::GameCheck jar_check(widgets::Question ask) {
    // The returned check owns the question, and the policy below refers to it. That holds because
    // the policy is used within this one call.
    return [ask = std::move(ask)](leases::GameCommand& game) {
        port::jar_cache::JarDownloadPolicy policy{.kind = port::jar_cache::JarDownloadPolicy::Kind::Asked};
        policy.ask = [&ask](std::vector<port::jar_cache::JarRef> const& jars) {
            std::vector<std::string> items;
            for (auto const& jar : jars) {
                items.push_back(i18n::tr_with("{id} {version}\nSHA-512: {hash}",
                                              {{"id", jar.id}, {"version", jar.version}, {"hash", jar.sha512}}));
            }
            // Without a question function the answer is no, so nothing is downloaded. Each item
            // names the jar, its version and its hash, so the player sees exactly what is being
            // agreed to.
            return ask && ask(i18n::tr_with("Download {count} original Java jars from Modrinth?",
                                            {{"count", std::to_string(jars.size())}}),
                              items);
        };
        return launch::prepare_launch_jars(game, {}, policy);
    };
}

// The runners of the server program behind `server_command_worker`. The worker passes
// on only a failure's text, so hosting's problem, which the page words, is kept in
// `problem` beside it.
widgets::ServerRunners program_runners(std::shared_ptr<std::optional<hosting::StartProblem>> problem) {
    // Both runners share this. A success returns the default result; a failure stores the full
    // problem first and then returns its message with status 1, so the problem is in place before
    // the worker's final message is handled.
    auto result_of = [problem](hosting::ServerResult<void> const& outcome) {
        if (outcome) return widgets::ServerCommandResult{};
        *problem = outcome.error();
        return widgets::ServerCommandResult{outcome.error().message, 1};
    };
    return widgets::ServerRunners{
        .with_progress =
            [result_of](std::filesystem::path const& folder, std::vector<std::string> const& words,
                        widgets::ProgressLine progress, widgets::Question question) {
                return result_of(hosting::run_server_action_with_game(folder, words, progress, jar_check(std::move(question))));
            },
        .supervisor =
            [result_of](std::filesystem::path const& folder, std::vector<std::string> const& words,
                        widgets::ProgressLine progress) {
                return result_of(hosting::run_server_action(folder, words, progress));
            },
    };
}

// The page's ticket in the window's registry follows its work: called after each change
// of what `work_under_way` reads.
void hold_job(ServersPage& page) {
    page.jobs.hold(page.job, work_under_way(page), long_jobs::Touches::DataFolder);
}

// The common start of an operation: none while another runs.
std::optional<std::filesystem::path> begin_operation(ServersPage& page, std::string label) {
    // Claims server_busy and clears what the last operation said. Gives the folder as a copy,
    // because the selection may change while the worker runs. With no server selected, or while
    // another operation holds the claim, nothing is changed.
    if (!page.selected_server || page.server_busy) return std::nullopt;
    page.server_busy = std::move(label);
    page.server_notes.clear();
    page.server_problem.reset();
    page.server_problem_details.reset();
    page.server_problem_fix.reset();
    page.server_notice.reset();
    return std::filesystem::path(*page.selected_server);
}

// Runs body on a worker and posts the message it returns, which ends the operation: apply clears
// server_busy when a ServerActionFinished arrives. The lines posted meanwhile through the same
// post come before it.
template <class Body>
void run_operation(ServersPage& page, std::string label, Post const& post, Body body) {
    auto folder = begin_operation(page, std::move(label));
    if (!folder) return;
    // With no worker there is no final message, so the claim is given up here; otherwise the page
    // would stay busy for good.
    if (!spawn_worker(page, [folder = *folder, post, body] { post(body(folder, post)); })) page.server_busy.reset();
    hold_job(page);
}

// Reads settings, backups, background state and runtime version in one worker and posts them
// together. No flag guards it, so reads may overlap; apply drops an answer whose folder is no
// longer selected.
void load_server_details(ServersPage& page, Post const& post) {
    if (!page.selected_server) return;
    spawn_worker(page, [folder = *page.selected_server, post] {
        auto settings = hosting::read_server_settings(folder);
        ServerDetailsRead read{.folder = folder, .background = hosting::background_service_enabled(folder)};
        // Settings that can't be read leave the pointer empty, which the page treats as not
        // loaded; unreadable backups leave an empty list.
        if (settings) read.settings = std::make_shared<nlohmann::ordered_json const>(std::move(*settings));
        if (auto backups = hosting::list_backups(folder)) read.backups = std::move(*backups);
        read.runtime_version = hosting::server_runtime_version();
        post(std::move(read));
    });
}

// Drops from the front, so the newest lines stay: with a limit of 3, adding d to a, b, c leaves b,
// c, d.
void push_bounded(std::deque<std::string>& lines, std::string line, std::size_t limit) {
    lines.push_back(std::move(line));
    while (lines.size() > limit) lines.pop_front();
}

// Gives the console to a server. The same owner keeps its lines; a new one starts empty with the
// log cursor at 0, so the next poll reads that server's log from the start.
void console_for(ServersPage& page, std::string const& folder) {
    if (page.server_console_owner == folder) return;
    page.server_console.clear();
    page.server_console_owner = folder;
    ui::reset_list(page.console_rows);
    page.server_log_cursor = 0;
}

// An edit typed for a whole-number setting: decimal digits after at most one sign; none
// for anything else (a sign alone included) and for what overflows 64 bits.
std::optional<std::int64_t> edit_integer(std::string_view text) {
    std::string_view digits = text;
    // One sign is set aside just for the digit check. "+-7" leaves "-7", which is not all digits
    // and is refused.
    if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // from_chars reads a minus sign but not a plus, so the plus has to go before parsing.
    if (text.starts_with('+')) text.remove_prefix(1);
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

// The edits shown at once in the loaded settings, each as its entry's own type: an edit
// of an entry the settings don't have is written but shows when they are read again.
void show_server_edits(nlohmann::ordered_json& settings, std::vector<std::pair<std::string, std::string>> const& edits) {
    for (auto const& [key, value] : edits) {
        // Splits at the first dot, so "server.port" means entry "port" of table "server", and
        // further dots stay in the entry's name.
        auto dot = key.find('.');
        if (dot == std::string::npos || !settings.is_object()) continue;
        auto table = settings.find(key.substr(0, dot));
        if (table == settings.end() || !table->is_object()) continue;
        auto slot = table->find(key.substr(dot + 1));
        if (slot == table->end()) continue;
        // The loaded value decides the type. For a boolean anything but "true" becomes false; for
        // a whole number, text that is no such number is shown as null.
        if (slot->is_boolean()) {
            *slot = value == "true";
        } else if (slot->is_number_integer()) {
            auto number = edit_integer(value);
            *slot = number ? nlohmann::ordered_json(*number) : nlohmann::ordered_json(nullptr);
        } else {
            *slot = value;
        }
    }
}

// The queued edits of the selected server go to it in one write, one write at a time.
void flush_setting_writes(ServersPage& page, Post const& post) {
    // An edit made while a write runs stays queued; apply calls this again when that write's
    // answer arrives.
    if (!page.selected_server || page.pending_setting_writes.empty() || page.settings_writing) return;
    // Takes the whole queue and leaves it empty, so edits queued from now on belong to the next
    // write.
    auto writes = std::exchange(page.pending_setting_writes, {});
    page.settings_writing = true;
    if (page.server_config) {
        // The loaded settings are shared and const, so a copy is changed and put in their place.
        // The page shows the edits at once instead of waiting for the next read.
        auto shown = *page.server_config;
        show_server_edits(shown, writes);
        page.server_config = std::make_shared<nlohmann::ordered_json const>(std::move(shown));
    }
    std::vector<std::string> assignments;
    for (auto const& [key, value] : writes) assignments.push_back(key + "=" + value);
    // Not carried: this is the write that settings_writing stands for, and its answer clears the
    // flag.
    bool started = start_setting_write(page, *page.selected_server, std::move(assignments), false, post);
    if (!started) page.settings_writing = false;
    hold_job(page);
}

}  // namespace

// Writes settings on a worker in the order of the calls. Threads may start in any order, so each
// call draws a ticket on the calling thread and its worker waits until that number is served. An
// answer is posted for success and failure alike.
bool start_setting_write(ServersPage& page, std::string folder, std::vector<std::string> assignments, bool carried,
                         Post const& post) {
    auto turns = page.setting_write_turns;
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(turns->mutex);
        ticket = turns->next++;
    }
    bool started = spawn_worker(page, [turns, ticket, folder, assignments = std::move(assignments), carried, post] {
        std::unique_lock lock(turns->mutex);
        turns->turn.wait(lock, [&] { return turns->serving == ticket; });
        // The lock is let go during the write, so drawing another ticket never has to wait for a
        // slow one.
        lock.unlock();
        auto answer = hosting::set_server_config(folder, assignments);
        lock.lock();
        // Moves on after a failed write too; otherwise the writes behind it would wait for ever.
        ++turns->serving;
        lock.unlock();
        // Wakes all waiters, because only the one holding the served number may go on and a single
        // wake could reach another.
        turns->turn.notify_all();
        ServerEditsApplied written{.folder = folder, .carried = carried};
        if (!answer) {
            std::tie(written.problem, written.details) = problem_words(answer.error(), i18n::tr_key("Couldn't save the server's settings."));
        } else if (answer->running) {
            // Settings that need a restart matter only while the server runs; a stopped one reads
            // them at its next start.
            written.restart = std::move(answer->restart);
        }
        post(std::move(written));
    });
    if (!started) {
        // The ticket is given back, so the writes behind it are not held for ever.
        std::lock_guard lock(turns->mutex);
        // Possible only while no later ticket is out: ticket 5 leaves next at 6, and 6 goes back
        // to 5. A later ticket must keep its number.
        if (turns->next == ticket + 1) --turns->next;
    }
    return started;
}

namespace {

// Gives the plain text a field shows: a string without its quotes, null as nothing, and others as
// JSON writes them, such as 25565 or true.
std::string json_text(nlohmann::ordered_json const& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}

}  // namespace

// The real services behind the page, kept as replaceable functions. The question given here
// answers no, so jars are not downloaded until a function that really asks takes its place.
ServerWork ServerWork::standard() {
    return ServerWork{
        .load_list = [] { return hosting::load_servers_json(); },
        .open_link = [](std::string const& url) { best_effort(desktop::open_link(url)); },
        .lan_address = [] { return hosting::lan_address(); },
        .ask = [](std::string const&, std::vector<std::string> const&) { return false; },
    };
}

// ---- Reading the page's state ----

hosting::ServerStatus selected_server_status(ServersPage const& page) {
    // A server not yet polled has no stored status, so the default stands in until the first
    // answer.
    if (!page.selected_server) return hosting::server_status_default();
    auto found = page.server_statuses.find(*page.selected_server);
    return found == page.server_statuses.end() ? hosting::server_status_default() : found->second;
}

// The pointer leads into hosted_servers, so it must not be kept across a reload of that list. A
// selected folder missing from the list gives null.
ServerEntry const* selected_entry(ServersPage const& page) {
    if (!page.selected_server) return nullptr;
    for (auto const& entry : page.hosted_servers) {
        if (entry.dir.string() == *page.selected_server) return &entry;
    }
    return nullptr;
}

// Starting, stopping and restarting count as running too, so a caller that needs a stopped server
// is refused during those as well.
bool is_running(hosting::ServerStatus const& status) { return status.phase != "stopped"; }

// Decides whether the page holds its ticket. Besides running workers it counts edits still queued,
// settings waiting for a restart, and activity of any polled server, not just the selected one.
bool work_under_way(ServersPage const& page) {
    if (page.server_busy || page.adding_server_folder || page.settings_writing || page.checking_updates ||
        !page.pending_setting_writes.empty() || !page.restart_pending.empty()) {
        return true;
    }
    for (auto const& [name, status] : page.server_statuses) {
        if (status.busy || status.phase == "starting" || status.phase == "running" || status.phase == "stopping" ||
            status.phase == "restarting") {
            return true;
        }
    }
    return false;
}

std::string server_state_label(hosting::ServerStatus const& status) {
    auto const& phase = status.phase;
    // An update is named before the phase, whatever the phase is. Among running servers a crash is
    // mentioned before a pause, so one that has both shows the crash.
    if (status.busy) return i18n::tr_with("Updating: {step}", {{"step", *status.busy}});
    if (phase == "restarting") return tr("Restarting");
    if (phase == "starting") return tr("Starting");
    if (phase == "stopping") return tr("Stopping");
    if (phase == "running") {
        if (status.crashes > 0) return tr("Running · restarted after a crash");
        if (status.paused) return tr("Running · paused while nobody plays");
        return tr("Running");
    }
    return tr("Stopped");
}

// Shows the two largest units at most and cuts off the rest: 59 gives "59 s", 3599 gives "59 min",
// 3700 gives "1 h 01 min" and 90000 gives "1 d 1 h".
std::string uptime(std::uint64_t seconds) {
    if (seconds < 60) return fmt::format("{} s", seconds);
    if (seconds < 3600) return fmt::format("{} min", seconds / 60);
    if (seconds < 86400) return fmt::format("{} h {:02} min", seconds / 3600, seconds % 3600 / 60);
    return fmt::format("{} d {} h", seconds / 86400, seconds % 86400 / 3600);
}

// Says what a row needs most: player numbers when running, the game mode when stopped, and the
// state's name during a change. A maximum not yet known is shown as 0.
std::string server_row_state(ServersPage& page, ServerEntry const& entry) {
    auto found = page.server_statuses.find(entry.dir.string());
    auto status = found == page.server_statuses.end() ? hosting::ServerStatus{} : found->second;
    if (status.phase == "running") {
        return i18n::tr_with("{online} of {max} online", {{"online", std::to_string(status.players.size())},
                                                          {"max", std::to_string(status.max_players.value_or(0))}});
    }
    if (status.phase == "stopped") {
        // The server open in the editor shows its edited mode at once; the others keep
        // what their folder said when first read.
        std::optional<hosted_servers::EditorMode> editor;
        if (auto const* selected = selected_entry(page); selected && page.server_config) {
            editor = hosted_servers::EditorMode{selected->dir, server_setting_text(page, "world.game_mode")};
        }
        return page.mode_labels.stopped_server_label(entry.dir, editor);
    }
    return server_state_label(status);
}

// 0 is running, 2 running but paused, 4 stopped, and 1 whatever lies between, such as starting or
// restarting.
std::uint32_t status_dot_kind(hosting::ServerStatus const& status) {
    if (status.phase == "running") return status.paused ? 2 : 0;
    if (status.phase == "stopped") return 4;
    return 1;
}

// Falls back to 25565 at each layer that may be missing: settings not loaded, no server table, no
// port entry, or an entry that is negative or no whole number.
std::uint16_t server_port(ServersPage const& page) {
    if (!page.server_config) return 25565;
    auto const& settings = *page.server_config;
    if (!settings.is_object() || !settings.contains("server") || !settings["server"].is_object()) return 25565;
    auto const& server = settings["server"];
    if (!server.contains("port")) return 25565;
    auto const& port = server["port"];
    if (port.is_number_unsigned()) return static_cast<std::uint16_t>(port.get<std::uint64_t>());
    if (port.is_number_integer() && port.get<std::int64_t>() >= 0) return static_cast<std::uint16_t>(port.get<std::int64_t>());
    return 25565;
}

// Reads a setting as the player last left it: a queued edit comes before the loaded settings.
// Edits already taken into a write are found in the loaded settings, where flush_setting_writes
// put them. A key without a dot, or an unknown one, gives empty text.
std::string server_setting_text(ServersPage const& page, std::string_view key) {
    // The newest edit of the key wins.
    for (auto write = page.pending_setting_writes.rbegin(); write != page.pending_setting_writes.rend(); ++write) {
        if (write->first == key) return write->second;
    }
    if (!page.server_config) return {};
    auto dot = key.find('.');
    if (dot == std::string_view::npos) return {};
    auto const& settings = *page.server_config;
    auto table = std::string(key.substr(0, dot));
    auto name = std::string(key.substr(dot + 1));
    if (!settings.is_object() || !settings.contains(table) || !settings[table].is_object()) return {};
    if (!settings[table].contains(name)) return {};
    return json_text(settings[table][name]);
}

bool is_operator(PlayerLists const& lists, std::string_view name) {
    // Folds ASCII letters only, so the result doesn't depend on the system's locale. The sizes are
    // compared first, which keeps the comparison inside both names.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::any_of(lists.operators.begin(), lists.operators.end(), [&](std::string const& op) {
        return op.size() == name.size() &&
               std::equal(op.begin(), op.end(), name.begin(), [&](char a, char b) { return lower(a) == lower(b); });
    });
}

PlayerLists const& current_player_lists(ServersPage& page, Clock::time_point now) {
    // The files are the server's: read at most once a second, never every frame.
    bool stale = page.player_lists_folder != page.selected_server || !page.player_lists_read_at ||
                 now - *page.player_lists_read_at >= std::chrono::seconds(1);
    if (!stale) return page.player_lists;
    // Folder and time are noted before reading, so missing files are not tried again in every
    // frame. With no server selected, the empty lists are remembered in the same way.
    page.player_lists_folder = page.selected_server;
    page.player_lists_read_at = now;
    page.player_lists = {};
    if (!page.selected_server) return page.player_lists;
    std::filesystem::path folder(*page.selected_server);
    page.player_lists.operators = hosting::read_player_names(folder, "ops.json");
    page.player_lists.allowed = hosting::read_whitelist(folder, "whitelist.json");
    page.player_lists.banned = hosting::read_player_names(folder, "banned-players.json");
    return page.player_lists;
}

// Gives the reason shown to the player, or nothing when deleting may go ahead. delete_selected
// asks again, so the rule doesn't depend on a button being disabled. A background state still
// Pending is not known yet and therefore refuses too.
std::optional<std::string> delete_refusal(ServersPage const& page) {
    if (is_running(selected_server_status(page))) return tr("Stop the server before deleting it.");
    if (page.background_service == Tristate::On) return tr("Turn off running in the background before deleting it.");
    if (page.server_busy || page.settings_writing || !page.pending_setting_writes.empty() ||
        page.background_service == Tristate::Pending) {
        return tr("Wait for the current operation to finish.");
    }
    return std::nullopt;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    auto trimmed = base::trim_white_space(text);
    if (trimmed.starts_with('+')) trimmed.remove_prefix(1);
    if (trimmed.empty() || trimmed.size() > 5) {
        // Leading zeros may make a valid port longer than five digits.
        auto digits = trimmed.find_first_not_of('0');
        if (trimmed.empty() || digits == std::string_view::npos) return std::nullopt;
        // "0025565" has two leading zeros and becomes "25565". What is left must again fit five
        // digits.
        trimmed.remove_prefix(std::min(digits, trimmed.size() - 1));
        if (trimmed.size() > 5) return std::nullopt;
    }
    unsigned value = 0;
    // Parsing into an unsigned number refuses a minus sign, and comparing the end refuses trailing
    // text, so "-5" and "8080x" both fail.
    auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (error != std::errc() || end != trimmed.data() + trimmed.size()) return std::nullopt;
    // Ports below 1024 are refused along with those past 65535, in line with the message
    // submit_port gives.
    if (value < 1024 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

BackupLabel backup_label(std::string_view file_name) {
    auto stem = file_name;
    while (stem.ends_with(".zip")) stem.remove_suffix(4);
    auto digits = [&](std::size_t from, std::size_t count) {
        // Does no length check of its own: the caller tests the size first, and the && chain keeps
        // that order.
        for (std::size_t i = from; i < from + count; ++i) {
            if (stem[i] < '0' || stem[i] > '9') return false;
        }
        return true;
    };
    // Expects YYYY-MM-DD_hh-mm-ss- and at least one character after it, hence more than 20. Any
    // other name is shown as it is, without a kind.
    bool dated = stem.size() > 20 && digits(0, 4) && stem[4] == '-' && digits(5, 2) && stem[7] == '-' && digits(8, 2) &&
                 stem[10] == '_' && digits(11, 2) && stem[13] == '-' && digits(14, 2) && stem[16] == '-' &&
                 digits(17, 2) && stem[19] == '-';
    if (!dated) return {std::string(stem), {}};
    std::string time(stem.substr(11, 8));
    std::replace(time.begin(), time.end(), '-', ':');
    BackupLabel label{std::string(stem.substr(0, 10)) + " " + time + " UTC", {}};
    // What follows the date names the reason for the backup, "auto" for instance.
    auto rest = stem.substr(20);
    if (rest == "auto") {
        label.kind = i18n::tr("Automatic");
    } else if (rest == "manual") {
        label.kind = i18n::tr("Made by hand");
    } else if (rest == "before-update") {
        label.kind = i18n::tr("Before an update");
    } else if (rest.starts_with("before-v") && rest.size() > 8 &&
               rest.substr(8).find_first_not_of("0123456789-") == std::string_view::npos) {
        // Starts at 7 to keep the v: "before-v1-2-3" gives "v1-2-3" and then "v1.2.3". Only digits
        // and dashes come here, so a name with other letters keeps its dashes in the next branch.
        std::string version(rest.substr(7));
        std::replace(version.begin(), version.end(), '-', '.');
        label.kind = i18n::tr_with("Before updating to {version}", {{"version", version}});
    } else if (rest.starts_with("before-")) {
        label.kind = i18n::tr_with("Before updating to {version}", {{"version", std::string(rest.substr(7))}});
    } else {
        // An unknown ending is shown untranslated rather than hidden.
        label.kind = std::string(rest);
    }
    return label;
}

std::string backup_size(std::uint64_t bytes) {
    // Rounds up, so a backup of 1 byte shows as 1 kB and not 0. The larger units round to the
    // nearest: 2,500,000 bytes give "2.5 MB".
    if (bytes < 1'000'000) return fmt::format("{} kB", (bytes + 999) / 1000);
    if (bytes < 1'000'000'000) return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6);
    return fmt::format("{:.2f} GB", static_cast<double>(bytes) / 1e9);
}

// A setting that is missing or not loaded yet reads as empty and counts as off, like "0".
bool auto_backups_on(ServersPage const& page) {
    auto every = server_setting_text(page, "backups.every");
    return !every.empty() && every != "0";
}

// ---- Selection ----

void ensure_loaded(ServersPage& page, line_edit::TextFields& fields, Post const& post) {
    // Makes repeated calls cheap: the list is loaded once here and later again only when a message
    // says it changed.
    if (page.servers_loaded) return;
    page.servers_loaded = true;
    page.hosted_servers = page.work.load_list();
    // With a single server there is nothing to choose, so it is opened right away unless one is
    // selected already.
    if (!page.selected_server && page.hosted_servers.size() == 1) {
        change_selection(page, fields, page.hosted_servers.front().dir.string(), post);
    }
}

void change_selection(ServersPage& page, line_edit::TextFields& fields, std::optional<std::string> folder,
                      Post const& post) {
    // Selecting the same server again must not wipe its loaded settings or the text being typed.
    if (folder == page.selected_server) return;
    // The old folder is kept because queued edits still have to go there after the selection has
    // moved on.
    auto left = std::exchange(page.selected_server, std::move(folder));
    page.server_tab = ServerTab::Overview;
    page.server_config.reset();
    page.server_problem.reset();
    page.server_problem_details.reset();
    page.server_problem_fix.reset();
    page.server_notice.reset();
    page.restart_pending.clear();
    // Pending means not read yet; load_server_details below brings the real state, and until then
    // deletion is refused.
    page.background_service = Tristate::Pending;
    // Changes made on the server left behind and not yet written still go to it.
    if (auto writes = std::exchange(page.pending_setting_writes, {}); !writes.empty() && left) {
        std::vector<std::string> assignments;
        for (auto const& [key, value] : writes) assignments.push_back(key + "=" + value);
        // Marked as carried, so its answer doesn't clear settings_writing, which may stand for
        // another write. The tickets still keep it behind writes started earlier.
        start_setting_write(page, *left, std::move(assignments), true, post);
    }
    page.server_backups.clear();
    page.restore_confirmation.reset();
    page.pvp_rule = Tristate::Pending;
    page.update_check.reset();
    // The fields stay; only their text goes, and the new server's values fill them.
    for (auto id : {line_edit::Field::ServerMessage, line_edit::Field::ServerPort, line_edit::Field::DeleteConfirmation}) fields.by_id(id).set_text("");
    // Lets fill_setting_fields run once more when the new server's settings arrive.
    page.setting_fields_filled = false;
    // Without a last poll time the next poll is due immediately, so the new server's state shows
    // without a wait.
    page.last_status_poll.reset();
    load_server_details(page, post);
    hold_job(page);
}

void select_row(ServersPage& page, line_edit::TextFields& fields, std::size_t index, Post const& post) {
    if (index >= page.hosted_servers.size()) return;
    // Done before change_selection, which returns early for the server already open, so clicking
    // its row again also clears old messages and polls at once.
    page.last_status_poll.reset();
    page.server_problem.reset();
    page.server_problem_details.reset();
    page.server_notice.reset();
    change_selection(page, fields, page.hosted_servers[index].dir.string(), post);
}

void leave_server_panel(ServersPage& page) {
    // With no selection, start_poll goes back to asking about the listed servers, and clearing the
    // poll time below makes that happen at once.
    page.selected_server.reset();
    page.server_problem.reset();
    page.server_problem_details.reset();
    page.server_notice.reset();
    page.last_status_poll.reset();
}

// ---- Operations ----

void start_hosted_server(ServersPage& page, Post const& post) {
    if (!page.selected_server) return;
    // Noted before the worker starts, so the server counts as started from here even while it is
    // still coming up.
    hosting::note_started_server(*page.selected_server);
    // A start reads the saved settings, so nothing waits for a restart any longer.
    page.restart_pending.clear();
    // Not the command worker: a panel that is up starts its stopped game, else the hosting worker sends the note.
    run_operation(page, tr("Starting"), post, [ask = page.work.ask](std::filesystem::path const& folder, Post const& sink) {
        return ended(hosting::start_server_worker(folder, progress_of(sink), jar_check(ask)));
    });
}

// Runs a command of the server program through the shared worker and turns its messages into the
// page's own. The claim on server_busy ends with ServerActionFinished, as for run_operation.
void run_server_command(ServersPage& page, std::string label, std::vector<std::string> args, Post const& post) {
    auto folder = begin_operation(page, std::move(label));
    if (!folder) return;
    auto body = [folder = *folder, args = std::move(args), post, ask = page.work.ask] {
        // Shared between the runners, which store hosting's problem here, and send below, which
        // reads it when the last message comes.
        auto problem = std::make_shared<std::optional<hosting::StartProblem>>();
        auto send = [post, problem](widgets::ServerMessage message) {
            if (message.kind == widgets::ServerMessage::Kind::Status) {
                // Status messages are progress; any other kind is taken as the end and judged by
                // its result status.
                post(ServerActionLine{message.status});
            } else if (message.result_status == 0) {
                post(ServerActionFinished{});
            } else if (*problem) {
                post(refused(**problem));
            } else {
                // The program didn't run at all: the worker's words go under the sentence.
                post(ServerActionFinished{.problem = i18n::tr_key("Couldn't run the server program."), .details = message.result});
            }
        };
        widgets::server_command_worker(send, ask, folder, args, program_runners(problem));
    };
    if (!spawn_worker(page, std::move(body))) page.server_busy.reset();
    hold_job(page);
}

void stop_selected_server(ServersPage& page, Post const& post) { run_server_command(page, tr("Stopping"), {"stop"}, post); }

void restart_selected_server(ServersPage& page, Post const& post) {
    // Tested before clearing restart_pending: begin_operation would refuse too, but by then the
    // list of settings waiting for a restart would be gone.
    if (!page.selected_server || page.server_busy) return;
    page.restart_pending.clear();
    run_server_command(page, tr("Restarting"), {"restart"}, post);
}

// Calls hosting's stop worker directly, whereas stop_selected_server goes through the command
// worker.
void stop_server(ServersPage& page, Post const& post) {
    run_operation(page, tr("Stopping"), post, [](std::filesystem::path const& folder, Post const&) {
        return ended(hosting::stop_server_worker(folder));
    });
}

void restart_hosted_server(ServersPage& page, Post const& post) {
    if (!page.selected_server || page.server_busy) return;
    page.restart_pending.clear();
    run_operation(page, tr("Restarting"), post, [ask = page.work.ask](std::filesystem::path const& folder, Post const& sink) {
        return ended(hosting::restart_server_worker(folder, progress_of(sink), jar_check(ask)));
    });
}

void open_server_panel(ServersPage& page, Post const& post) {
    // Doesn't claim server_busy, so the panel can be opened during an operation. Failures
    // therefore come back as ServerCommandFailed, which leaves the claim alone.
    if (!page.selected_server) return;
    // The login waits on the panel for up to its time limit: never on the window's thread.
    spawn_worker(page, [folder = *page.selected_server, post, open = page.work.open_link] {
        auto client = hosting::server_api_client(folder);
        if (!client) {
            // The server writes its panel's address once it is up; a click that did nothing
            // would look broken, so the wait is said.
            post(ServerCommandFailed{tr("The web panel isn't up yet. Wait until the server runs, then try again.")});
            return;
        }
        auto url = hosting::panel_login_url(*client);
        if (!url) {
            // The address request's own error goes under the sentence as details.
            post(ServerCommandFailed{i18n::tr_key("Couldn't open the web panel."), url.error()});
            return;
        }
        open(*url);
    });
}

void toggle_pvp(ServersPage& page, Post const& post) {
    // While the rule is unknown there is nothing to flip, and a stopped server could not take the
    // command.
    if (!is_running(selected_server_status(page)) || page.pvp_rule == Tristate::Pending) return;
    bool on = page.pvp_rule != Tristate::On;
    // Shown at once, without waiting for the server. A later start of this server sets it back to
    // Pending, and then it is asked again.
    page.pvp_rule = on ? Tristate::On : Tristate::Off;
    send_server_command(page, on ? "gamerule pvp true" : "gamerule pvp false", post);
}

void choose_restore(ServersPage& page, std::string const& name, std::string done, Post const& post) {
    // The first click names the backup and the second, on the same one, restores it. Clicking
    // another backup moves the question there, so a restore always takes two clicks on one name.
    if (page.restore_confirmation != name) {
        page.restore_confirmation = name;
        return;
    }
    page.restore_confirmation.reset();
    run_operation(page, tr("Restoring"), post,
                  [name, done = std::move(done)](std::filesystem::path const& folder, Post const& sink) {
                      // The player has confirmed by the second click, so "--yes" answers the
                      // program's question.
                      return ended(hosting::run_server_action(folder, {"restore", name, "--yes"}, progress_of(sink)), done);
                  });
}

// ---- Creating ----

std::string world_caption(std::string const& mode, std::uint64_t bytes) {
    std::string size;
    // Same units as backup_size, kB rounded up: an empty world gives "0 kB" and one of 2,500,000
    // bytes "2.5 MB".
    if (bytes < 1'000'000) {
        size = std::to_string((bytes + 999) / 1000) + " kB";
    } else if (bytes < 1'000'000'000) {
        size = fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6);
    } else {
        size = fmt::format("{:.2f} GB", static_cast<double>(bytes) / 1e9);
    }
    return fmt::format("Varneth \u00b7 {} \u00b7 {}", i18n::tr(mode), size);
}

std::map<std::string, WorldDetail> world_choices(std::vector<worlds::World> worlds) {
    std::map<std::string, WorldDetail> choices;
    for (auto& world : worlds) {
        // A later world of the same folder replaces the earlier one.
        choices.insert_or_assign(world.path.string(),
                                 WorldDetail{std::move(world.name), world_caption(world.mode, world.size)});
    }
    return choices;
}

namespace {

// The worlds' `icon.png` thumbnails, by world path; a world without a readable one is
// left out. Runs on a worker.
WorldPicturesRead world_pictures_job(std::vector<std::filesystem::path> paths) {
    // The paths travel with the pictures, so store_world_pictures can tell which list they were
    // read for.
    WorldPicturesRead read{std::move(paths), {}};
    for (auto const& path : read.worlds) {
        auto loaded = instance_pictures::load_picture(path / "icon.png", 128);
        if (!loaded) continue;
        read.pictures.emplace(path.string(), instance_pictures::picture_image(std::move(*loaded)));
    }
    return read;
}

void load_world_pictures(ServersPage& page, Post const& post) {
    std::vector<std::filesystem::path> paths;
    // Needs the dialog state to exist already; open_create_form stores it before calling this.
    for (auto const& world : page.server_dialog_state->worlds) paths.push_back(world.path);
    if (paths.empty()) return;
    spawn_worker(page, [paths = std::move(paths), post] { post(world_pictures_job(paths)); });
}

// The pictures replace the dialog's only while it still lists the worlds they were
// read for: a dialog closed or opened again meanwhile keeps its own.
void store_world_pictures(ServersPage& page, WorldPicturesRead read) {
    if (!page.server_dialog_state) return;
    auto const& worlds = page.server_dialog_state->worlds;
    // The length is compared first because std::equal reads as many entries from the second list
    // as the first one has.
    bool same = worlds.size() == read.worlds.size() &&
                std::equal(worlds.begin(), worlds.end(), read.worlds.begin(),
                           [](hosting::SavedWorld const& a, std::filesystem::path const& b) { return a.path == b; });
    if (same) page.server_dialog_state->world_pictures = std::move(read.pictures);
}

}  // namespace

std::string default_server_name(ServersPage const& page) {
    // Not translated: it becomes the server's stored name.
    return page.hosted_servers.empty() ? std::string("My server")
                                       : "Server " + std::to_string(page.hosted_servers.size() + 1);
}

// Fills the create dialog for either look. The glass look leaves the name empty and begins its
// friend list with the player's own name; the blocks look puts the default name and the own name
// into the text fields.
void open_create_form(ServersPage& page, line_edit::TextFields& fields, bool glass, std::string const& own_name,
                      Post const& post) {
    ServerDialogState form;
    form.worlds = hosting::list_varneth_saves();
    // The first save is chosen as the world to copy, and a player without saves starts with none.
    if (!form.worlds.empty()) form.copy_from = form.worlds.front().path;
    fields.by_id(line_edit::Field::NewServerName).set_text(glass ? std::string() : default_server_name(page));
    fields.by_id(line_edit::Field::WorldSeed).set_text({});
    fields.by_id(line_edit::Field::AllowedPlayers).set_text(glass ? std::string() : own_name);
    if (glass && !own_name.empty()) form.friends.push_back(own_name);
    page.server_problem.reset();
    page.server_problem_details.reset();
    // A new handle starts the dialog at the top instead of where the last one was scrolled to.
    page.server_dialog_scroll = ui::ScrollHandle();
    if (glass) {
        form.world_details = world_choices(worlds::list_worlds(data_location::varneth_home()));
    }
    // Must come before loading the pictures, which takes the list of worlds from the stored state.
    page.server_dialog_state = std::move(form);
    if (glass) load_world_pictures(page, post);
}

CreateSummary create_summary(ServerDialogState const& form, line_edit::TextFields const& fields) {
    static constexpr std::pair<std::string_view, std::string_view> k_modes[] = {
        {"survival", i18n::tr_key("Survival")}, {"creative", i18n::tr_key("Creative")}, {"adventure", i18n::tr_key("Adventure")}};
    static constexpr std::pair<std::string_view, std::string_view> k_difficulties[] = {
        {"peaceful", i18n::tr_key("Peaceful")}, {"easy", i18n::tr_key("Easy")}, {"normal", i18n::tr_key("Normal")}, {"hard", i18n::tr_key("Hard")}};
    // Looks up the translated name of a stored value; a value not in the table gives empty text.
    auto label = [](auto const& table, std::string const& value) {
        for (auto const& [id, text] : table) {
            if (id == value) return std::string(i18n::tr(text));
        }
        return std::string();
    };
    CreateSummary out;
    out.title = std::string(base::trim_white_space(fields.text(line_edit::Field::NewServerName)));
    if (out.title.empty()) out.title = i18n::tr("My server");
    out.settings = label(k_modes, form.game_mode) + " · " + label(k_difficulties, form.difficulty) + " · " +
                   i18n::tr_with("up to {max} players", {{"max", std::to_string(form.max_players)}}) + " · " +
                   std::string(i18n::tr(form.friends_only ? "friends only" : "anyone with the address"));
    // Compares folders through hosting::same_folder instead of as text. Without a chosen copy
    // nothing matches, and the search ends at the list's end.
    auto copied = std::find_if(form.worlds.begin(), form.worlds.end(), [&](hosting::SavedWorld const& world) {
        return form.copy_from && hosting::same_folder(world.path, *form.copy_from);
    });
    // Kept in a variable because the trimmed seed below refers to this text.
    auto seed_text = fields.text(line_edit::Field::WorldSeed);
    auto seed = base::trim_white_space(seed_text);
    // Choosing a new world wins over a copy still remembered in the form, as it does in
    // start_server_creation.
    if (!form.new_world && copied != form.worlds.end()) {
        auto detail = form.world_details.find(copied->path.string());
        out.world = i18n::tr_with("A copy of {name}",
                                  {{"name", detail != form.world_details.end() ? detail->second.title : copied->name}});
        if (auto picture = form.world_pictures.find(copied->path.string()); picture != form.world_pictures.end()) {
            out.picture = picture->second;
        }
    } else if (!seed.empty()) {
        out.world = i18n::tr_with("New world, seed {seed}", {{"seed", std::string(seed)}});
    } else {
        out.world = i18n::tr("A new world with a random seed");
    }
    return out;
}

void close_create_form(ServersPage& page) {
    // The form stays while a server is being created or added, so a failure can still be shown
    // over what was typed.
    if (page.adding_server_folder) return;
    page.server_dialog_state.reset();
    page.server_problem.reset();
    page.server_problem_details.reset();
}

void start_server_creation(ServersPage& page, line_edit::TextFields& fields,
                           std::optional<std::string> const& version, Post const& post) {
    if (page.adding_server_folder || !page.server_dialog_state) return;
    auto& form = *page.server_dialog_state;
    // Nothing is sent without the agreement. The warning is raised instead and the form stays as
    // it was.
    if (!form.eula_accepted) {
        form.eula_warning = true;
        return;
    }
    hosting::NewServer request;
    if (!form.new_world && form.copy_from) {
        // One field serves both choices: the source folder for a copy, the seed as typed for a new
        // world.
        request.world_choice = hosting::WorldChoice::Copy;
        request.seed_or_source = form.copy_from->string();
    } else {
        request.world_choice = hosting::WorldChoice::New;
        request.seed_or_source = fields.text(line_edit::Field::WorldSeed);
    }
    std::string name(base::trim_white_space(fields.text(line_edit::Field::NewServerName)));
    // The same stored name the blocks look proposes, so a blank field doesn't create a server
    // without one.
    if (name.empty()) name = default_server_name(page);
    request.name = name;
    request.game_mode = form.game_mode;
    request.difficulty = form.difficulty;
    request.max_players = form.max_players;
    request.use_whitelist = form.friends_only;
    request.require_online = form.check_accounts;
    request.player_names = form.friends;
    auto friends = fields.text(line_edit::Field::AllowedPlayers);
    std::size_t start = 0;
    while (start <= friends.size()) {
        // Splits at commas and spaces alike: "a, b" gives "a", an empty piece between comma and
        // space, and "b". Empty pieces are skipped, and so are names already in the list.
        auto end = friends.find_first_of(", ", start);
        if (end == std::string::npos) end = friends.size();
        auto piece = friends.substr(start, end - start);
        if (!piece.empty() && std::find(request.player_names.begin(), request.player_names.end(), piece) ==
                                  request.player_names.end()) {
            request.player_names.push_back(piece);
        }
        // After the last piece this lands one past the size, which ends the loop.
        start = end + 1;
    }
    request.accept_eula = true;
    // Holds off a second creation or folder addition until apply receives ServerAdded, whether it
    // succeeded or not.
    page.adding_server_folder = true;
    page.server_problem.reset();
    page.server_problem_details.reset();
    page.server_problem_fix.reset();
    page.server_notes.clear();
    bool started = spawn_worker(page, [request = std::move(request), version, post] {
        // Progress goes out as ServerActionLine and appears in the notes cleared above.
        auto created = hosting::create_server(request, version, progress_of(post));
        if (created) {
            post(ServerAdded{.entry = *created});
        } else {
            post(create_failed(created.error()));
        }
    });
    if (!started) page.adding_server_folder = false;
    hold_job(page);
}

bool friend_name_accepted(ServerDialogState const& form, std::string_view name) {
    // Takes 3 to 16 ASCII letters, digits or underscores: "ab" is too short and "a-b-c" has a
    // wrong character. A name already listed with the same capitals is refused too.
    if (name.size() < 3 || name.size() > 16) return false;
    for (char c : name) {
        bool ascii_word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ascii_word) return false;
    }
    return std::find(form.friends.begin(), form.friends.end(), name) == form.friends.end();
}

void add_typed_friend(ServersPage& page, line_edit::TextFields& fields) {
    if (!page.server_dialog_state) return;
    auto typed = fields.text(line_edit::Field::AllowedPlayers);
    // A refused name stays in the field, so the player can correct it.
    if (!friend_name_accepted(*page.server_dialog_state, typed)) return;
    page.server_dialog_state->friends.push_back(typed);
    fields.by_id(line_edit::Field::AllowedPlayers).set_text({});
}

void remove_friend(ServersPage& page, std::string const& name) {
    if (!page.server_dialog_state) return;
    std::erase(page.server_dialog_state->friends, name);
}

void step_max_players(ServersPage& page, int step) {
    if (!page.server_dialog_state) return;
    // Added in 64 bits, because the stored number is unsigned and would wrap below 0: 1 with a
    // step of -10 gives -9, which is clamped to 1, and 95 with 10 gives 100.
    auto value = static_cast<std::int64_t>(page.server_dialog_state->max_players) + step;
    page.server_dialog_state->max_players = static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 1, 100));
}

std::string server_folder_name(std::filesystem::path const& folder) {
    // A path ending in a slash has an empty file name, so its parent is used: "servers/mine/"
    // gives "mine". The root has neither and becomes "Server".
    auto last = folder.filename().empty() ? folder.parent_path().filename() : folder.filename();
    if (last.empty()) return "Server";
    // A folder name need not be valid UTF-8, but the text the page shows must be.
    return base::utf8_lossy(last.string());
}

void begin_add_server_folder(ServersPage& page, std::filesystem::path const& folder,
                             std::optional<std::string> const& version, Post const& post) {
    if (page.adding_server_folder) return;
    auto name = server_folder_name(folder);
    // Shares its flag and its ServerAdded answer with start_server_creation, so the two can't run
    // at the same time.
    page.adding_server_folder = true;
    page.server_problem.reset();
    page.server_problem_details.reset();
    page.server_problem_fix.reset();
    bool started = spawn_worker(page, [folder, name, version, post] {
        auto added = hosting::add_server_folder(folder, name, version);
        if (added) {
            post(ServerAdded{.entry = *added});
        } else {
            auto [sentence, details] = problem_words(added.error(), i18n::tr_key("Couldn't add that server folder."));
            post(ServerAdded{.problem = std::move(sentence), .details = std::move(details), .fix = fix_of(added.error())});
        }
    });
    if (!started) page.adding_server_folder = false;
    hold_job(page);
}

void apply_problem_fix(ServersPage& page, line_edit::TextFields& fields, std::optional<std::string> const& version,
                       Post const& post) {
    // Copied first, since the problem and its fix are cleared before the fix is carried out; what
    // goes wrong below then shows as a new problem.
    auto fix = page.server_problem_fix;
    if (!fix) return;
    page.server_problem.reset();
    page.server_problem_details.reset();
    page.server_problem_fix.reset();
    switch (fix->kind) {
        case FixKind::UsePort: {
            auto port = std::to_string(fix->value);
            // Comes before the notice is set, because queueing a setting clears server_notice.
            queue_server_setting(page, "server.port", port, post);
            // The port field was filled earlier and isn't refreshed by a settings read, so the new
            // port is put in by hand.
            fields.by_id(line_edit::Field::ServerPort).set_text(port);
            page.server_notice = i18n::tr_with("The server now uses port {port}. Press Start again.", {{"port", port}});
            break;
        }
        case FixKind::PrepareFiles:
            // The files are copied for a particular version, so without one there is nothing to
            // prepare.
            if (!version) {
                page.server_problem = tr("Install a Varneth version first (Versions page), then prepare it.");
                break;
            }
            run_operation(page, tr("Copying the game files"), post,
                          [version = *version](std::filesystem::path const&, Post const& sink) {
                              // Both lines are in the player's language, as every other line of the page is.
                              sink(ServerActionLine{i18n::tr_with("Copying the game files prepared for Varneth {version}",
                                                                   {{"version", version}})});
                              return ended(hosting::copy_game_files_worker(version),
                                           tr("The game files are ready. Press Start again."));
                          });
            break;
        case FixKind::AcceptEula:
            // With the create form open this ticks its box, and the player presses create again.
            // Otherwise the agreement is written into the selected server's folder.
            if (page.server_dialog_state) {
                page.server_dialog_state->eula_accepted = true;
                page.server_dialog_state->eula_warning = false;
            } else if (page.selected_server) {
                if (auto written = launch::write_eula(*page.selected_server); !written) {
                    page.server_problem = i18n::tr_key("Couldn't save your agreement to the Minecraft EULA.");
                    page.server_problem_details = written.error();
                }
            }
            break;
        case FixKind::OpenLogs:
            page.server_tab = ServerTab::Overview;
            // The toast says what opened, or why the desktop could not open it.
            if (page.selected_server) glass_toast::show_opened_path(std::filesystem::path(*page.selected_server) / "logs");
            break;
    }
}

// ---- Console and settings ----

void submit_console(ServersPage& page, line_edit::TextFields& fields, Post const& post) {
    auto& field = fields.by_id(line_edit::Field::ServerConsole);
    // Copied before the field is emptied, because the trimmed command refers to this text.
    std::string typed = field.text;
    field.set_text("");
    // Players type commands with the slash used in chat; leading slashes are taken off, so "/list"
    // sends "list" and a lone "/" sends nothing.
    auto command = base::trim_white_space(typed);
    while (command.starts_with('/')) command.remove_prefix(1);
    if (!command.empty()) send_server_command(page, std::string(command), post);
}

void send_server_command(ServersPage& page, std::string command, Post const& post) {
    if (!page.selected_server) return;
    auto folder = *page.selected_server;
    // Gives the console to this server first, so the echoed command doesn't land among another
    // server's lines.
    console_for(page, folder);
    push_bounded(page.server_console, "> " + command, k_console_lines);
    page.server_console_scroll.scroll_to_bottom();
    // Only a failure is said here: what the command prints reaches the console
    // through the server's own log, which the status poll follows.
    spawn_worker(page, [folder, command = std::move(command), post] {
        // The answer carries the folder, and apply drops it if the console has passed to another
        // server by then.
        if (auto sent = hosting::run_console_command(folder, command); !sent) post(ConsoleLine{folder, sent.error()});
    });
}

void fill_setting_fields(ServersPage& page, line_edit::TextFields& fields) {
    // Runs once per selection: later settings reads must not overwrite what the player is typing.
    if (!page.server_config || page.setting_fields_filled) return;
    page.setting_fields_filled = true;
    fields.by_id(line_edit::Field::ServerMessage).set_text(server_setting_text(page, "server.motd"));
    fields.by_id(line_edit::Field::ServerPort).set_text(server_setting_text(page, "server.port"));
}

void submit_motd(ServersPage& page, line_edit::TextFields& fields, Post const& post) {
    std::string motd(base::trim_white_space(fields.text(line_edit::Field::ServerMessage)));
    // An empty line is refused with a hint, and the text stored before stays.
    if (motd.empty()) {
        page.server_problem = tr("Type the line players see under the name.");
        page.server_problem_fix.reset();
        return;
    }
    queue_server_setting(page, "server.motd", std::move(motd), post);
}

// Returns the words to show under the field when the port is refused, and nothing when it was
// queued.
std::optional<std::string> submit_port(ServersPage& page, line_edit::TextFields& fields, Post const& post) {
    auto port = parse_port(fields.text(line_edit::Field::ServerPort));
    if (!port) return tr("Use a number from 1024 to 65535 (25565 is Minecraft's own).");
    queue_server_setting(page, "server.port", std::to_string(*port), post);
    return std::nullopt;
}

void queue_server_setting(ServersPage& page, std::string key, std::string value, Post const& post) {
    // A key is queued once with its newest value, so typing a setting twice during a slow write
    // sends just the last one.
    std::erase_if(page.pending_setting_writes, [&](auto const& write) { return write.first == key; });
    page.pending_setting_writes.emplace_back(std::move(key), std::move(value));
    page.server_notice.reset();
    // Does nothing while a write is running; the edit then goes out when that write's answer
    // arrives.
    flush_setting_writes(page, post);
}

void delete_selected(ServersPage& page, line_edit::TextFields& fields, Post const& post) {
    auto const* entry = selected_entry(page);
    if (!entry || delete_refusal(page)) return;
    auto typed = fields.text(line_edit::Field::DeleteConfirmation);
    // The name must be typed exactly, capitals included. Empty text is refused on its own, so a
    // server without a name can't be deleted by leaving the field blank.
    if (typed.empty() || typed != entry->name) return;
    run_operation(page, tr("Moving server to trash"), post, [](std::filesystem::path const& folder, Post const&) {
        // The checks of a server folder and its lock are the removal's own.
        auto removed = hosting::delete_server(folder);
        // Set for a failed removal as well, so the page reads the list again and shows what is
        // really there.
        ServerActionFinished end{.list_changed = true};
        if (removed) {
            // Only after the removal succeeded; a server that stays keeps its place among the
            // started ones.
            hosting::forget_started_server(folder);
            // The notice names no server: that one is gone. It is in the player's language, as the page is.
            end.notice = i18n::tr("Server moved to the trash.");
        } else {
            end.problem = i18n::tr_key("Couldn't move the server to the trash.");
            end.details = removed.error();
        }
        return end;
    });
}

namespace {

void add_allowed_player(ServersPage& page, line_edit::TextFields& fields, Post const& post) {
    std::string name(base::trim_white_space(fields.text(line_edit::Field::PlayerToAdd)));
    // Only a name Minecraft allows goes into the server program's command. The field
    // shows the name, so the line under it says the rule alone.
    if (!hosting::check_player_name(name)) {
        fields.invalid_field = line_edit::Field::PlayerToAdd;
        fields.invalid_message = i18n::tr(hosting::k_player_name_rule);
        return;
    }
    // Tested before the field is emptied, so a name typed during another operation is not lost.
    if (!page.selected_server || page.server_busy) return;
    fields.by_id(line_edit::Field::PlayerToAdd).set_text("");
    run_server_command(page, i18n::tr_with("Letting {name} in", {{"name", name}}), {"whitelist", "add", name}, post);
}

}  // namespace

// Carries out Enter in a field. Returns true when the field is one this page handles, even if its
// text was refused, and false to leave it to others.
bool submit_field(ServersPage& page, line_edit::TextFields& fields, line_edit::Field id, bool glass,
                  std::optional<std::string> const& version, Clock::time_point now, Post const& post) {
    switch (id) {
        case line_edit::Field::AllowedPlayers:
            // The glass look lists friends one by one; the blocks look types them all.
            if (glass) {
                add_typed_friend(page, fields);
                return true;
            }
            start_server_creation(page, fields, version, post);
            return true;
        case line_edit::Field::NewServerName:
        case line_edit::Field::WorldSeed: start_server_creation(page, fields, version, post); return true;
        case line_edit::Field::ServerConsole: submit_console(page, fields, post); return true;
        case line_edit::Field::PlayerToAdd: add_allowed_player(page, fields, post); return true;
        case line_edit::Field::ServerMessage: submit_motd(page, fields, post); return true;
        case line_edit::Field::ServerPort:
            // The refusal is tied to the port field through invalid_field, so it appears there and
            // not as the page's problem.
            if (auto refused = submit_port(page, fields, post)) {
                fields.invalid_field = line_edit::Field::ServerPort;
                fields.invalid_message = std::move(*refused);
            }
            return true;
        case line_edit::Field::TailscaleToken: save_token(page.share, fields, now, tailscale_post(post)); return true;
        case line_edit::Field::InviteEmail: invite_friend(page.share, fields, tailscale_post(post)); return true;
        default: return false;
    }
}

void leave_server_fields(ServersPage& page, line_edit::TextFields& fields) {
    page.delete_confirm_open = false;
    // Clears the mark only when it sits on one of this page's own two fields; another page may
    // have set it elsewhere.
    if (fields.invalid_field == line_edit::Field::ServerPort || fields.invalid_field == line_edit::Field::PlayerToAdd) {
        fields.invalid_field = line_edit::Field::None;
        fields.invalid_message.clear();
    }
}

// ---- Polling and messages ----

TailscalePost tailscale_post(Post const& post) {
    // Lets the sharing code post its own message type through the page's channel; apply unwraps it
    // again.
    return [post](TailscaleMessage message) { post(ServerPageMessage(std::move(message))); };
}

void read_lan_address(ServersPage& page, Clock::time_point now) {
    // The address is asked of the system at most once a second, not every frame.
    if (page.lan_read_at && now - *page.lan_read_at < std::chrono::seconds(1)) return;
    // Noted whether or not an address is found, so a machine without a network isn't asked in
    // every frame either.
    page.lan_read_at = now;
    page.lan_address = page.work.lan_address();
}

// What friends type to join. Minecraft assumes 25565 when no port is given, so it is left off;
// another port is added, as in an address ending in ":25570". Without a network address it names
// this machine, with its port.
std::string lan_share_address(ServersPage const& page) {
    auto port = server_port(page);
    if (!page.lan_address) return "localhost:" + std::to_string(port);
    if (port == 25565) return *page.lan_address;
    return *page.lan_address + ":" + std::to_string(port);
}

bool poll_due(ServersPage const& page, Clock::time_point now) {
    // One poll at a time: a slow answer delays the next poll instead of letting them pile up.
    if (!page.servers_loaded || page.status_poll_running) return false;
    if (!page.last_status_poll) return true;
    // An open server is followed each second for its console; the list alone needs an answer every
    // 3 seconds.
    auto every = page.selected_server ? std::chrono::seconds(1) : std::chrono::seconds(3);
    return now - *page.last_status_poll >= every;
}

void start_poll(ServersPage& page, Clock::time_point now, Post const& post) {
    page.last_status_poll = now;
    page.status_poll_running = true;
    std::vector<std::filesystem::path> folders;
    std::optional<std::string> selected;
    if (page.selected_server) {
        selected = page.selected_server;
        folders.emplace_back(*page.selected_server);
    } else {
        for (auto const& entry : page.hosted_servers) {
            // Entries with a host set are left out; the others are asked by their folder.
            if (!entry.host) folders.push_back(entry.dir);
        }
    }
    // Continues the log where the console stands, but only if the console belongs to the selected
    // server; otherwise it reads from 0.
    std::uint64_t cursor = page.server_console_owner == selected ? page.server_log_cursor : 0;
    bool started = spawn_worker(page, [folders, selected, cursor, post] {
        // Starts with the cursor it was given, so a log that can't be read leaves the position
        // unchanged and the next poll tries from the same place.
        StatusPolled polled{.log_owner = selected, .log_cursor = cursor};
        for (auto const& folder : folders) polled.statuses[folder.string()] = hosting::hosted_server_status(folder);
        if (selected) {
            if (auto client = hosting::server_api_client(*selected)) {
                if (auto chunk = hosting::follow_server_log(*client, cursor)) {
                    polled.log_lines = std::move(chunk->lines);
                    polled.log_cursor = chunk->next;
                }
            }
        }
        post(std::move(polled));
    });
    if (!started) page.status_poll_running = false;
}

UpdateOffer update_offer(hosting::ServerStatus const& status, nlohmann::ordered_json const* update_check,
                         std::optional<std::string> const& runtime_version) {
    auto text_at = [&](char const* key) -> std::optional<std::string> {
        if (!update_check || !update_check->is_object()) return std::nullopt;
        auto found = update_check->find(key);
        if (found == update_check->end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    // Takes the first version known: from the status, then from the update check, then the
    // runtime's own, and at last a question mark.
    std::string release = status.installed ? *status.installed : text_at("installed").value_or(runtime_version.value_or("?"));
    std::optional<std::string> tag = status.available;
    // The polled status comes first; the check's newest version counts only when the check says
    // one is available.
    if (!tag && update_check && update_check->is_object()) {
        auto available = update_check->find("available");
        if (available != update_check->end() && available->is_boolean() && available->get<bool>()) tag = text_at("newest");
    }
    if (tag) {
        return {i18n::tr_with("Update available: Varneth {tag} (this server runs {release}). Updating backs up the world "
                              "first, and goes back by itself if the new version doesn't start.",
                              {{"tag", *tag}, {"release", release}}),
                tag};
    }
    // Said only after a check was made. Without one the page names the version and claims nothing
    // about newer ones.
    if (update_check) return {i18n::tr_with("Up to date: Varneth {release}.", {{"release", release}}), std::nullopt};
    // The server program's own words, shown as it gave them.
    if (status.last) return {"Varneth " + release + ". " + status.last->first, std::nullopt};
    return {"Varneth " + release + ".", std::nullopt};
}

std::shared_ptr<ui::ImageData const> const& player_face(ServersPage& page, std::string const& uuid) {
    auto found = page.player_faces.find(uuid);
    // An empty picture is remembered too, so a player whose head couldn't be read is not looked up
    // again in each frame.
    if (found != page.player_faces.end()) return found->second;
    auto client = hosting::server_runtime_dir() / "game-files" / "varneth-client" / "26.3";
    std::shared_ptr<ui::ImageData const> picture;
    if (auto head = heads::default_skin_head(client, uuid)) {
        auto face = std::make_shared<ui::ImageData>(ui::ImageData{ui::next_image_id(), 8, 8, {head->begin(), head->end()}});
        // Each pixel takes four bytes with alpha last, so bytes 3, 7, 11 and so on are set to
        // fully opaque.
        for (std::size_t alpha = 3; alpha < face->rgba.size(); alpha += 4) face->rgba[alpha] = 255;
        picture = std::move(face);
    }
    return page.player_faces.emplace(uuid, std::move(picture)).first->second;
}

// Reads a whole number out of a setting's text, with 0 for whatever isn't one: "+5" gives 5 and
// "-5" gives -5, while "+-5", "++5", "5x" and overflow give 0.
std::int64_t setting_integer(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return 0;
    }
    if (text.empty() || text.front() == '+') return 0;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

void check_server_update(ServersPage& page, Post const& post) {
    if (!page.selected_server || page.checking_updates) return;
    page.checking_updates = true;
    bool started = spawn_worker(page, [folder = *page.selected_server, post] {
        ServerUpdateChecked checked{.folder = folder};
        auto answer = hosting::check_server_update_worker(folder);
        // The answer is either the check's JSON or an error text, so whatever is not JSON is taken
        // as the text.
        if (auto* json = std::get_if<nlohmann::ordered_json>(&answer)) {
            checked.answer = std::make_shared<nlohmann::ordered_json const>(std::move(*json));
        } else {
            checked.problem = i18n::tr_key("Couldn't check for a new Varneth for this server.");
            checked.details = std::get<std::string>(answer);
        }
        post(std::move(checked));
    });
    if (!started) page.checking_updates = false;
    hold_job(page);
}

void update_hosted_server(ServersPage& page, std::string const& tag, Post const& post) {
    // The old answer describes the version about to be replaced, so it is dropped before the
    // update starts.
    page.update_check.reset();
    // Unlike a start, stop or restart, an update says it is done: the user learns the world was backed up first.
    auto notice = i18n::tr_with("Updated to Varneth {tag}. The world was backed up first (Backups).", {{"tag", tag}});
    run_operation(page, i18n::tr_with("Updating to {tag}", {{"tag", tag}}), post,
                  [notice](std::filesystem::path const& folder, Post const& sink) {
                      // The tag is used for the words alone; the action itself is given no
                      // version.
                      return ended(hosting::run_server_action(folder, {"update"}, progress_of(sink)), notice);
                  });
}

// Takes one worker message into the page, and is where the flags set by the starting functions are
// cleared. Messages that name a folder are checked against the selection before they change what
// is shown, because the player may have moved on.
void apply(ServersPage& page, line_edit::TextFields& fields, ServerPageMessage message, Post const& post) {
    std::visit(
        [&](auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, ServerActionLine>) {
                push_bounded(page.server_notes, std::move(kind.line), k_progress_lines);
            } else if constexpr (std::is_same_v<Kind, ServerActionFinished>) {
                page.server_busy.reset();
                // Polls again at once, so the state after the operation shows without waiting out
                // the interval.
                page.last_status_poll.reset();
                // A problem wins over a notice; with neither, what the page says is left
                // unchanged.
                if (kind.problem) {
                    page.server_problem = std::move(kind.problem);
                    page.server_problem_details = std::move(kind.details);
                    page.server_problem_fix = kind.fix;
                } else if (!kind.notice.empty()) {
                    page.server_notice = std::move(kind.notice);
                }
                if (kind.list_changed) {
                    page.hosted_servers = page.work.load_list();
                    auto const* still = selected_entry(page);
                    if (!still) {
                        // The selection goes with the server; what the operation said stays.
                        auto problem = page.server_problem;
                        auto details = page.server_problem_details;
                        auto notice = page.server_notice;
                        change_selection(page, fields, std::nullopt, post);
                        page.server_problem = std::move(problem);
                        page.server_problem_details = std::move(details);
                        page.server_notice = std::move(notice);
                    }
                }
                load_server_details(page, post);
            } else if constexpr (std::is_same_v<Kind, ServerAdded>) {
                page.adding_server_folder = false;
                if (!kind.entry) {
                    page.server_problem = std::move(kind.problem);
                    page.server_problem_details = std::move(kind.details);
                    page.server_problem_fix = kind.fix;
                    // Leaves just this visitor, so hold_job below still runs. The dialog stays
                    // open with what was typed.
                    return;
                }
                page.server_dialog_state.reset();
                // The list is loaded before the selection changes, so selected_entry can find the
                // new server.
                page.hosted_servers = page.work.load_list();
                change_selection(page, fields, kind.entry->dir.string(), post);
                // In the player's language, as the rest of the page.
                page.server_notice = i18n::tr_with("{name} is ready. Press Start, then give your friends the address below.",
                                                   {{"name", kind.entry->name}});
            } else if constexpr (std::is_same_v<Kind, StatusPolled>) {
                page.status_poll_running = false;
                for (auto& [folder, status] : kind.statuses) {
                    auto& slot = page.server_statuses[folder];
                    // Compares with the stored phase, so it must come before the slot is
                    // overwritten below.
                    bool began_running = slot.phase != "running" && status.phase == "running";
                    // A start applies the settings saved while it was down, and its world
                    // may have another PvP rule: asked again below.
                    // Both belong to the selected server: another server's start leaves them alone.
                    if (began_running && page.selected_server == folder) {
                        page.restart_pending.clear();
                        page.pvp_rule = Tristate::Pending;
                    }
                    slot = std::move(status);
                }
                auto selected = page.server_statuses.find(page.selected_server.value_or(""));
                if (selected != page.server_statuses.end() && selected->second.phase == "running" &&
                    page.pvp_rule == Tristate::Pending && !page.pvp_asking) {
                    // Keeps later polls from asking again while one question is still on its way.
                    page.pvp_asking = true;
                    spawn_worker(page, [folder = *page.selected_server, post] {
                        post(ServerPvpRead{folder, hosting::pvp_enabled(folder)});
                    });
                }
                if (kind.log_owner && kind.log_owner == page.selected_server) {
                    // May set the cursor to 0 for a new owner, so the polled cursor is stored
                    // after it.
                    console_for(page, *kind.log_owner);
                    for (auto& line : kind.log_lines) push_bounded(page.server_console, std::move(line), k_console_lines);
                    if (!kind.log_lines.empty()) page.server_console_scroll.scroll_to_bottom();
                    page.server_log_cursor = kind.log_cursor;
                }
            } else if constexpr (std::is_same_v<Kind, ConsoleLine>) {
                if (page.server_console_owner != kind.folder) return;
                push_bounded(page.server_console, std::move(kind.line), k_console_lines);
                page.server_console_scroll.scroll_to_bottom();
            } else if constexpr (std::is_same_v<Kind, ServerDetailsRead>) {
                // The player has opened another server since, and its own read brings the right
                // values.
                if (page.selected_server != kind.folder) return;
                page.server_config = std::move(kind.settings);
                page.background_service = kind.background ? Tristate::On : Tristate::Off;
                page.server_backups = std::move(kind.backups);
                page.runtime_version = std::move(kind.runtime_version);
            } else if constexpr (std::is_same_v<Kind, ServerEditsApplied>) {
                // A carried write was started by changing the selection and never set this flag.
                if (!kind.carried) page.settings_writing = false;
                // What a write of another server than the one shown says is not this one's.
                if (page.selected_server != kind.folder) {
                    // Edits of the server now shown may have waited for this write to end, so they
                    // are sent here.
                    flush_setting_writes(page, post);
                    return;
                }
                if (kind.problem) {
                    page.server_problem = std::move(kind.problem);
                    page.server_problem_details = std::move(kind.details);
                    page.server_problem_fix.reset();
                }
                // Added to those from earlier writes, since they all wait for the same restart.
                for (auto& key : kind.restart) page.restart_pending.insert(std::move(key));
                // Edits typed while the write ran go next; otherwise the settings are read
                // again, so the page shows what the server now holds.
                if (page.pending_setting_writes.empty()) {
                    load_server_details(page, post);
                } else {
                    flush_setting_writes(page, post);
                }
            } else if constexpr (std::is_same_v<Kind, TailscaleMessage>) {
                servers_page::apply(page.share, fields, std::move(kind), Clock::now(), tailscale_post(post));
            } else if constexpr (std::is_same_v<Kind, ServerPvpRead>) {
                // Cleared even when the answer is about another server; otherwise the one now
                // selected would never be asked.
                page.pvp_asking = false;
                // No answer leaves the rule Pending, so the next poll of a running server asks
                // again.
                if (page.selected_server != kind.folder || !kind.enabled) return;
                page.pvp_rule = *kind.enabled ? Tristate::On : Tristate::Off;
            } else if constexpr (std::is_same_v<Kind, ServerUpdateChecked>) {
                // The check is over whichever server it was for, so a new one may start; the
                // result itself is shown only for the selected server.
                page.checking_updates = false;
                if (page.selected_server != kind.folder) return;
                if (kind.problem) {
                    page.server_problem = std::move(kind.problem);
                    page.server_problem_details = std::move(kind.details);
                    page.server_problem_fix.reset();
                } else {
                    page.update_check = std::move(kind.answer);
                }
            } else if constexpr (std::is_same_v<Kind, WorldPicturesRead>) {
                store_world_pictures(page, std::move(kind));
            } else if constexpr (std::is_same_v<Kind, ServerCommandFailed>) {
                // A failed command ends no operation, so server_busy is left as it is.
                page.server_problem = std::move(kind.text);
                page.server_problem_details = std::move(kind.details);
                page.server_problem_fix.reset();
            }
        },
        message);
    // A message ends or reports work (a poll says which servers run): the ticket follows.
    hold_job(page);
}

}  // namespace varneth::servers_page
