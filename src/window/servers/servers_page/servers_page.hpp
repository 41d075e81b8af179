// The servers page's state and what its controls do: the list of hosted servers and
// the selection, the one server operation at a time (start, stop, restart, delete, a
// service switch), the create form, the console, the settings writes, and the status
// poll that runs while the page shows. Every long step runs on a worker thread of its
// own and reports through `Post`; the window applies the messages in arrival order
// (`apply`), so the state is only ever changed on the window's thread.
// Thread rule: the window's thread owns `ServersPage`; workers hold only a `Post`.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "game/worlds/worlds.hpp"
#include "servers/hosted_servers/server_mode.hpp"
#include "servers/hosted_servers/server_records.hpp"
#include "servers/hosting/panel.hpp"
#include "servers/hosting/server_reads.hpp"
#include "ui/display_list.hpp"
#include "ui/handles.hpp"
#include "ui/virtual_list.hpp"
#include "window/kit/line_edit/line_edit.hpp"
#include "window/jobs/long_jobs/long_jobs.hpp"
#include "window/servers/servers_page/sharing.hpp"

namespace varneth::servers_page {

using hosted_servers::ServerEntry;
using Clock = std::chrono::steady_clock;

inline constexpr std::size_t k_progress_lines = 6;
inline constexpr std::size_t k_console_lines = 1000;
inline constexpr float k_console_line_height = 16;
// The console is drawn in blocks of this many lines, each one text, so a full console
// in view is a handful of elements rather than one per line.
inline constexpr std::size_t k_console_block_lines = 8;

// What a problem offers to do: use another port (`value`), prepare the game files,
// accept the EULA, open the logs.
enum class FixKind : std::uint8_t { UsePort = 0, PrepareFiles = 1, AcceptEula = 2, OpenLogs = 3 };
struct ProblemFix {
    FixKind kind = FixKind::UsePort;
    std::uint16_t value = 0;
    bool operator==(ProblemFix const&) const = default;
};

// ---- Messages from the workers ----

struct ServerActionLine {
    std::string line{};
};
// The end of a server operation: its problem (and fix), or its notice (may be empty).
// A problem is the player's sentence; what hosting said of it goes under it, in details.
struct ServerActionFinished {
    std::optional<std::string> problem{};
    std::optional<std::string> details{};
    std::optional<ProblemFix> fix{};
    std::string notice{};
    // The list of servers changed (a removal): it is read again.
    bool list_changed = false;
};
// A problem of a step that is no operation (the web panel's login).
struct ServerCommandFailed {
    std::string text{};
    std::optional<std::string> details{};
};
// A create (or an added folder) ended: the new entry, or why not (as ServerActionFinished).
struct ServerAdded {
    std::optional<ServerEntry> entry{};
    std::string problem{};
    std::optional<std::string> details{};
    std::optional<ProblemFix> fix{};
};
// The create that hosting refused, worded for the player: a sentence per kind of
// problem, "Couldn't create the server." for the others, hosting's text under it.
ServerAdded create_failed(hosting::StartProblem const& problem);
// A status poll: the statuses it read, and for the selected server its new log lines.
struct StatusPolled {
    std::map<std::string, hosting::ServerStatus> statuses{};
    std::optional<std::string> log_owner{};
    std::vector<std::string> log_lines{};
    std::uint64_t log_cursor = 0;
};
struct ConsoleLine {
    std::string folder{};
    std::string line{};
};
// The selected server's details: its settings document and background state.
struct ServerDetailsRead {
    std::string folder{};
    std::shared_ptr<nlohmann::ordered_json const> settings{};
    bool background = false;
    std::vector<hosted_servers::Backup> backups{};
    // The release the shared server programs are set up from, when they are.
    std::optional<std::string> runtime_version{};
};
// The answer of "update --check": the program's JSON, or why it couldn't say.
struct ServerUpdateChecked {
    std::string folder{};
    std::shared_ptr<nlohmann::ordered_json const> answer{};
    std::optional<std::string> problem{};
    std::optional<std::string> details{};
};
// The end of a settings write: the keys to restart for, or the problem.
// The running server's answer to "gamerule pvp": nothing when it couldn't say.
struct ServerPvpRead {
    std::string folder{};
    std::optional<bool> enabled{};
};
struct ServerEditsApplied {
    std::optional<std::string> problem{};
    std::optional<std::string> details{};
    std::vector<std::string> restart{};
    // The server written to, and whether the write was one carried over from a server
    // the player left (the page's own write still runs or has ended apart from it).
    std::string folder{};
    bool carried = false;
};
// Settings writes run one at a time in the order they were asked for, so a value
// written later never lands before an earlier one of the same server.
struct SettingWriteTurns {
    std::mutex mutex;
    std::condition_variable turn;
    std::uint64_t next = 0, serving = 0;
};
// The create form's world thumbnails, read for the worlds it listed.
struct WorldPicturesRead {
    std::vector<std::filesystem::path> worlds{};
    std::map<std::string, std::shared_ptr<ui::ImageData const>> pictures{};
};
using ServerPageMessage =
    std::variant<ServerActionLine, ServerActionFinished, ServerAdded, StatusPolled, ConsoleLine, ServerDetailsRead, ServerEditsApplied,
                 ServerCommandFailed, TailscaleMessage, ServerPvpRead, ServerUpdateChecked, WorldPicturesRead>;
using Post = std::function<void(ServerPageMessage)>;

enum class Tristate : std::uint8_t { Pending, Off, On };

// What the glass look shows for a world the server may copy.
struct WorldDetail {
    std::string title;
    std::string caption;
};

// The create form: a new world named and seeded by its name and seed fields, or a copy
// of one of the user's single-player worlds; friends in the allowed players' field.
struct ServerDialogState {
    std::vector<hosting::SavedWorld> worlds;
    std::optional<std::filesystem::path> copy_from;
    bool new_world = true;
    // By world path; the glass look's only.
    std::map<std::string, WorldDetail> world_details;
    std::map<std::string, std::shared_ptr<ui::ImageData const>> world_pictures;
    bool eula_accepted = false;
    bool eula_warning = false;
    std::string game_mode = "survival";
    std::string difficulty = "normal";
    // What the server is made with besides: its player limit and whether only the
    // friends listed may join.
    std::uint32_t max_players = 10;
    bool friends_only = true;
    // Player names allowed in, in order; the first becomes an operator. The blocks look
    // types them into the allowed players' field instead.
    std::vector<std::string> friends;
    // Players must sign in with a Microsoft account; only the glass look shows it.
    bool check_accounts = true;
};

// The glass create dialog's summary beside the form: the name ("My server" when
// empty), the settings line, the world line, and the copied world's picture (none: the
// game mode's own picture is drawn).
struct CreateSummary {
    std::string title;
    std::string settings;
    std::string world;
    std::shared_ptr<ui::ImageData const> picture;
};

// How the page's workers do their work; tests give stand-ins where they must.
struct ServerWork {
    std::function<std::vector<ServerEntry>()> load_list;
    // Opens a URL in the browser; only https is handed on.
    std::function<void(std::string const&)> open_link;
    std::function<std::optional<std::string>()> lan_address;
    // Asks the window a server command's yes-or-no question and waits for the answer;
    // the standard one, with no window to ask, answers no.
    std::function<bool(std::string const& question, std::vector<std::string> const& items)> ask;
    static ServerWork standard();
};

// The server's own player files, as the Players tab shows them.
struct PlayerLists {
    std::vector<std::string> operators{};
    std::vector<hosted_servers::ListedPlayer> allowed{};
    std::vector<std::string> banned{};
};

// The tabs of a server's panel: the blocks look opens on Overview, the glass look,
// which has none, on Players.
enum class ServerTab : std::uint8_t { Overview, Players, Settings, Backups };

struct ServersPage {
    // The delete confirmation is open; Escape in any field closes it.
    bool delete_confirm_open = false;
    bool servers_loaded = false;
    std::vector<ServerEntry> hosted_servers;
    std::optional<std::string> selected_server;
    std::map<std::string, hosting::ServerStatus> server_statuses;
    std::shared_ptr<nlohmann::ordered_json const> server_config;
    std::optional<std::string> server_busy;
    std::deque<std::string> server_notes;
    // The player's sentence of what went wrong (the page translates it as it draws it: a
    // text that is no key stays as it is), and under it what hosting said.
    std::optional<std::string> server_problem;
    std::optional<std::string> server_problem_details;
    std::optional<ProblemFix> server_problem_fix;
    std::optional<std::string> server_notice;
    std::deque<std::string> server_console;
    std::optional<std::string> server_console_owner;
    // The console's scroll position and its blocks' measured heights: the console builds
    // only the blocks of lines near its view, and moves to its end when lines arrive.
    ui::ScrollHandle server_console_scroll;
    ui::ListState console_rows = ui::ListState::with_estimate(k_console_line_height * k_console_block_lines, 0.25f);
    std::uint64_t server_log_cursor = 0;
    std::optional<Clock::time_point> last_status_poll;
    bool status_poll_running = false;
    bool adding_server_folder = false;
    ServerTab server_tab = ServerTab::Overview;
    std::set<std::string> restart_pending;
    std::vector<std::pair<std::string, std::string>> pending_setting_writes;
    // Whether the MOTD and port fields (5 and 6) took the selected server's values: they
    // are filled once its settings are read, and emptied when another server is chosen.
    bool setting_fields_filled = false;
    bool settings_writing = false;
    std::shared_ptr<SettingWriteTurns> setting_write_turns = std::make_shared<SettingWriteTurns>();
    Tristate background_service = Tristate::Pending;
    // The world's PvP rule, asked of the server once it runs.
    Tristate pvp_rule = Tristate::Pending;
    bool pvp_asking = false;
    std::optional<ServerDialogState> server_dialog_state;
    // The stopped label of servers not selected, read from their folder once.
    hosted_servers::ServerModeLabels mode_labels;
    // The glass list's row states (`server_row_state`) in the list's order, worked out
    // before the frame that draws them.
    std::vector<std::string> row_states;
    // The selected server's backups as the server program listed them, and the one
    // whose restore waits for its confirmation.
    std::vector<hosted_servers::Backup> server_backups;
    std::optional<std::string> restore_confirmation;
    // The selected server's last update check, and whether one runs; the release of
    // the shared server programs, read with the details.
    std::shared_ptr<nlohmann::ordered_json const> update_check;
    bool checking_updates = false;
    std::optional<std::string> runtime_version;
    // Players' default-skin faces by UUID text as 8 × 8 opaque pictures, read once each
    // and never again (also when there was none to read: no picture).
    std::map<std::string, std::shared_ptr<ui::ImageData const>> player_faces;
    // Sharing over Tailscale.
    ShareState share;
    // The selected server's player files, read at most once a second.
    PlayerLists player_lists;
    std::optional<std::string> player_lists_folder;
    std::optional<Clock::time_point> player_lists_read_at;
    // The operators of the selected server's ops.json, read afresh for each frame of the
    // glass look's "Online now" (it names who is an operator).
    std::vector<std::string> online_operators;
    // This computer's LAN address, read at most once a second.
    std::optional<std::string> lan_address;
    std::optional<Clock::time_point> lan_read_at;
    std::optional<Clock::time_point> lan_copied_at;
    ServerWork work = ServerWork::standard();
    // The window's registry of long jobs, and the page's one ticket in it, held while
    // `work_under_way` (an operation, a write, a server that runs: `hold_job` after each
    // change of what it reads).
    long_jobs::LongJobs jobs;
    long_jobs::Ticket job;
    // The create dialog's body; a fresh one each time the dialog opens.
    ui::ScrollHandle server_dialog_scroll;
};

// ---- Reading the page's state ----

hosting::ServerStatus selected_server_status(ServersPage const& page);
ServerEntry const* selected_entry(ServersPage const& page);
bool is_running(hosting::ServerStatus const& status);
// Whether any work on the hosted servers is in flight, or a server runs or changes state.
bool work_under_way(ServersPage const& page);
// "Stopped", "Starting", "Running", "Running · paused while nobody plays", ...
std::string server_state_label(hosting::ServerStatus const& status);
// A running server's uptime: "59 s", "59 min", "1 h 01 min", "1 d 1 h".
std::string uptime(std::uint64_t seconds);
// The list row's state text: "{online} of {max} online", the stopped label, or the state label.
std::string server_row_state(ServersPage& page, ServerEntry const& entry);
// The status dot: 0 running, 2 paused, 4 stopped, 1 anything else.
std::uint32_t status_dot_kind(hosting::ServerStatus const& status);
// "server"."port" of the settings when it is a port number, else 25565.
std::uint16_t server_port(ServersPage const& page);
// The settings value of "table.key" as text: a queued write first, else the document's.
std::string server_setting_text(ServersPage const& page, std::string_view key);
// Whether a name is an operator: ASCII letters compared without regard to case.
bool is_operator(PlayerLists const& lists, std::string_view name);
// The selected server's player files, read again when a second has passed.
PlayerLists const& current_player_lists(ServersPage& page, Clock::time_point now);
// Why the selected server can't be deleted now; nothing when it can.
std::optional<std::string> delete_refusal(ServersPage const& page);

// A backup's file name as its row shows it: when it was made and why.
struct BackupLabel {
    std::string when;
    std::string kind;
    bool operator==(BackupLabel const&) const = default;
};
BackupLabel backup_label(std::string_view file_name);
// "1 kB", "1.5 MB", "2.50 GB".
std::string backup_size(std::uint64_t bytes);
// Whether `backups.every` makes automatic backups: anything but empty or "0".
bool auto_backups_on(ServersPage const& page);

// The Updates section's line: the message, and the tag "Update now" goes to (none
// when there is no update to offer).
struct UpdateOffer {
    std::string message;
    std::optional<std::string> tag;
    bool operator==(UpdateOffer const&) const = default;
};
UpdateOffer update_offer(hosting::ServerStatus const& status, nlohmann::ordered_json const* update_check,
                         std::optional<std::string> const& runtime_version);
// The face of a player's default skin, cut from the hosted servers' client files the
// first time a UUID asks, as one opaque picture (the skin's alpha is not the face's);
// none for a UUID that is not one or without those files.
std::shared_ptr<ui::ImageData const> const& player_face(ServersPage& page, std::string const& uuid);
// A setting's text as a whole number: an optional sign and digits; anything else,
// an empty text or an overflow reads as 0.
std::int64_t setting_integer(std::string_view text);

// ---- What the controls do (the window's thread) ----

// Reads the list the first time the page shows; a single server is selected.
void ensure_loaded(ServersPage& page, line_edit::TextFields& fields, Post const& post);
// `change_selection`: another server's tab, settings and notices start afresh, the
// MOTD, port and delete fields are emptied (to be filled from the new server's values)
// and its details are read again; choosing the selected one changes nothing.
void change_selection(ServersPage& page, line_edit::TextFields& fields, std::optional<std::string> folder,
                      Post const& post);
void select_row(ServersPage& page, line_edit::TextFields& fields, std::size_t index, Post const& post);
void leave_server_panel(ServersPage& page);

// Start (both looks): notes the server for the quit, then starts it when idle.
void start_hosted_server(ServersPage& page, Post const& post);
// Stop and Restart: the glass look's run the server program (`stop_selected_server`,
// `restart_selected_server`), the blocks look's try the panel first (`stop_server`,
// `restart_hosted_server`). The one place the looks differ here. A restart empties the
// restart-pending keys.
void stop_selected_server(ServersPage& page, Post const& post);
void restart_selected_server(ServersPage& page, Post const& post);
void stop_server(ServersPage& page, Post const& post);
void restart_hosted_server(ServersPage& page, Post const& post);
// A server program command as the operation `label` (the background service switch).
void run_server_command(ServersPage& page, std::string label, std::vector<std::string> args, Post const& post);
// The web panel's login, asked on a worker; its link opens in the browser.
void open_server_panel(ServersPage& page, Post const& post);

// Opens the form with its defaults, replacing an open one: the worlds of Varneth's
// `saves`, newest first; the glass look also gets their titles and captions, their
// pictures from a worker, and the own name (the selected account's, may be empty) as
// the first friend; the blocks look gets the default name in the name field, selected so
// the first key replaces it, and the own name in the allowed players' field.
void open_create_form(ServersPage& page, line_edit::TextFields& fields, bool glass, std::string const& own_name,
                      Post const& post);
// "Server {n}" with n one past the servers listed, or "My server" for the first.
std::string default_server_name(ServersPage const& page);
// Whether `add_typed_friend` takes this name: 3 to 16 ASCII letters, digits or "_",
// not already listed (case counts).
bool friend_name_accepted(ServerDialogState const& form, std::string_view name);
// Adds the name typed in the allowed players' field to the friends and empties the field; a refused name
// changes nothing.
void add_typed_friend(ServersPage& page, line_edit::TextFields& fields);
// Removes every friend equal to `name`.
void remove_friend(ServersPage& page, std::string const& name);
// Moves the player limit by `step`, kept within 1..100.
void step_max_players(ServersPage& page, int step);
// "Varneth · {mode} · {size}" of the glass look's world rows.
std::string world_caption(std::string const& mode, std::uint64_t bytes);
// The create dialog's "Copy one of my worlds" choices: each world's folder path with its
// name and caption.
std::map<std::string, WorldDetail> world_choices(std::vector<worlds::World> worlds);
void close_create_form(ServersPage& page);
CreateSummary create_summary(ServerDialogState const& form, line_edit::TextFields const& fields);
// Create: refuses without the EULA box; otherwise creates on a worker.
void start_server_creation(ServersPage& page, line_edit::TextFields& fields,
                           std::optional<std::string> const& version, Post const& post);
// The name an added folder gets: its last component, invalid bytes replaced; "Server"
// for the root.
std::string server_folder_name(std::filesystem::path const& folder);
// Lists a folder the user chose as a server on a worker; the server-added message
// ends it as it ends a create.
void begin_add_server_folder(ServersPage& page, std::filesystem::path const& folder,
                             std::optional<std::string> const& version, Post const& post);
// The PvP switch: the new rule goes to the running server as a console command.
void toggle_pvp(ServersPage& page, Post const& post);

// "Check for updates": asks the server program on a worker, one check at a time.
void check_server_update(ServersPage& page, Post const& post);
// "Update now": updates the selected server to `tag` as the page's operation.
void update_hosted_server(ServersPage& page, std::string const& tag, Post const& post);

// "Restore" asks first; pressed again on the same backup it restores it.
void choose_restore(ServersPage& page, std::string const& name, std::string done, Post const& post);

// The offered fix of the page's problem; preparing the game files copies those of
// `version`, the version the selected instance plays.
void apply_problem_fix(ServersPage& page, line_edit::TextFields& fields, std::optional<std::string> const& version,
                       Post const& post);

// Field 3: the command without leading slashes, echoed as "> {command}".
void submit_console(ServersPage& page, line_edit::TextFields& fields, Post const& post);
void send_server_command(ServersPage& page, std::string command, Post const& post);
// Fields 5 and 6 take the selected server's "server.motd" and "server.port" (a queued
// write first) once its settings are read; what is typed into them afterwards stays.
void fill_setting_fields(ServersPage& page, line_edit::TextFields& fields);
// Fields 5 and 6; the port's refusal is returned for the field to show.
void submit_motd(ServersPage& page, line_edit::TextFields& fields, Post const& post);
std::optional<std::string> submit_port(ServersPage& page, line_edit::TextFields& fields, Post const& post);
// Queues one `server.toml` value; a later value of the same key replaces a queued one.
void queue_server_setting(ServersPage& page, std::string key, std::string value, Post const& post);
// Writes "table.key=value" assignments to a server on a worker, after every write asked
// for before it; false when no worker could start. A carried write is one of a server
// the player has left.
bool start_setting_write(ServersPage& page, std::string folder, std::vector<std::string> assignments, bool carried,
                         Post const& post);
// "Move to trash" of the delete confirmation: only with the name typed exactly.
void delete_selected(ServersPage& page, line_edit::TextFields& fields, Post const& post);

// Enter in one of the page's fields (and the button beside it): the create form's name
// and seed create, its friends field adds the name typed in the glass look and creates
// in the blocks look (`glass`); the console sends, the player field lets a player in (a name
// Minecraft allows goes on the allow list, any other is refused in the field), the MOTD
// and port are written (a refused port is said in its field), the Tailscale token is
// saved at `now` and the invited friend asked. `version` is the one the selected
// instance plays. False for a field that is not the page's: nothing is done.
bool submit_field(ServersPage& page, line_edit::TextFields& fields, line_edit::Field id, bool glass,
                  std::optional<std::string> const& version, Clock::time_point now, Post const& post);
// Another server is being chosen: the delete confirmation closes and an error shown
// under the server's port or player field goes with the server it was about.
void leave_server_fields(ServersPage& page, line_edit::TextFields& fields);

// The poll while the page shows: every second with a server selected, every three
// seconds on the list, one at a time.
bool poll_due(ServersPage const& page, Clock::time_point now);
void start_poll(ServersPage& page, Clock::time_point now, Post const& post);

// The Tailscale workers' post, through the page's.
TailscalePost tailscale_post(Post const& post);
// Asks the system for this computer's LAN address, at most once a second.
void read_lan_address(ServersPage& page, Clock::time_point now);
// The address friends on this network type: the LAN address last read or "localhost",
// ":" and the port unless it is 25565 with an address.
std::string lan_share_address(ServersPage const& page);

// A worker's message, on the window's thread.
void apply(ServersPage& page, line_edit::TextFields& fields, ServerPageMessage message, Post const& post);

// A port the text names: decimal, one leading "+" allowed, 1024 to 65535.
std::optional<std::uint16_t> parse_port(std::string_view text);

}  // namespace varneth::servers_page
