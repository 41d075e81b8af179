/*
 * Builds the program, arguments, environment and working directory for starting `varneth-client`,
 * as the game or as a dedicated server, along with the checks and text rules around such a start.
 * Both command builders pass through `add_common` and then add what is their own. A server start
 * goes through `native_server_args`, which checks the version first, then the EULA file, and only
 * then builds the command. The settings' extra arguments and the NAME=value text share one word
 * splitter, so quoting works the same in both. The settings file is read again on each call that
 * needs it, and nothing is cached here.
 */
#include "runs/launch/game_environment.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "game/version_store/version_store.hpp"
#include "base/env.hpp"
#include "base/text.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "mod_package/holder/launch_api.hpp"
#include "services/i18n/i18n.hpp"
#include "services/data_location/paths.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::launch {

namespace fs = std::filesystem;

namespace {

// One code point of UTF-8 text and its length; an invalid byte stands for itself.
std::pair<char32_t, std::size_t> next_code_point(std::string_view text, std::size_t at) {
    auto byte = static_cast<unsigned char>(text[at]);
    // The lead byte's top bits give the length: 110 means 2, 1110 means 3, 11110 means 4. For 0xC3
    // 0xA9 the length is 2, the mask 0x7F >> 2 leaves 3, and (3 << 6) | 0x29 gives 0xE9.
    std::size_t length = byte < 0x80 ? 1 : byte >> 5 == 0x6 ? 2 : byte >> 4 == 0xE ? 3 : byte >> 3 == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text counts as one byte, so a caller that advances by
    // the length can't step past the end.
    if (at + length > text.size()) {
        return {byte, 1};
    }
    if (length == 1) {
        return {byte, 1};
    }
    char32_t value = byte & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto more = static_cast<unsigned char>(text[at + i]);
        // Only the lead byte is consumed when a continuation byte is missing, so a quote or blank
        // right after a stray lead byte still has its effect in the splitter.
        if (more >> 6 != 0x2) {
            return {byte, 1};
        }
        value = (value << 6) | (more & 0x3F);
    }
    return {value, length};
}

// ASCII ranges are written out instead of using the C character functions, so the answer doesn't
// depend on the locale. An empty name is refused before `front()` is called, which needs at least
// one character.
bool is_name(std::string_view name) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (name.empty() || !letter(name.front())) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

void add_common(leases::GameCommand& command, std::string_view version) {
    auto folder = versions::version_dir(version);
    command.program = folder / "varneth-client";
    if (versions::is_developer_version(version)) {
        command.set_env("VARNETH_TELEMETRY_URL", "off");
    }
    command.set_env(leases::k_runtime_source_variable, folder.string());
}

}  // namespace

leases::GameCommand game_child_environment(std::string_view version) {
    leases::GameCommand command;
    auto home = data_location::varneth_home();
    // A failure shows when the game starts in it.
    best_effort(base::create_folders(home));
    add_common(command, version);
    command.cwd = home;
    // These variables select software rendering or switch off WebKit's rendering paths; taking
    // them out of the command keeps such settings from steering the game's graphics.
    for (auto const* name : {"LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER", "WEBKIT_DISABLE_DMABUF_RENDERER",
                             "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
        command.remove_env(name);
    }
    auto settings = settings::read_settings_file();
    // Without a readable settings file the variable is simply not set, the same as with `ping_off`
    // false.
    if (settings && settings->ping_off) {
        command.set_env("VARNETH_NO_HEARTBEAT", "1");
    }
    command.set_env("VARNETH_HOME", home.string());
    command.remove_env("VARNETH_ACCOUNT_SESSIONS");
    command.args = {"--resources", versions::version_client_dir(version).string()};
    auto const& launcher = base::launcher_exe_path();
    // The game works in `home`, so a relative path would be looked up from there instead of from
    // the launcher's own directory. It is left out rather than passed on.
    if (launcher.is_absolute()) {
        command.set_env("VARNETH_LAUNCHER_EXE", launcher.string());
    }
    // A value already present in the launcher's environment is kept; this one only fills the gap.
    if (!base::env_raw("PIPEWIRE_PROPS")) {
        command.set_env("PIPEWIRE_PROPS", R"({ application.name = "Varneth" media.role = "Game" })");
    }
    return command;
}

leases::GameCommand server_command(std::string_view version, fs::path const& folder) {
    leases::GameCommand command;
    add_common(command, version);
    // The working directory is the server's own folder, the same one in which `eula_accepted`
    // looks for `eula.txt`.
    command.cwd = folder;
    command.args = {"--resources", versions::version_client_dir(version).string(), "--dedicated", "--nogui"};
    return command;
}

namespace {

constexpr std::string_view k_eula_address = "https://aka.ms/MinecraftEULA";

}  // namespace

Result<void> write_eula(fs::path const& folder) {
    // The folder has to exist before the file can be written into it. `TRY` returns the failure at
    // once, and no file is attempted.
    TRY(base::create_folders(folder, FailureText::ReasonOnly));
    auto text = fmt::format(
        "#By changing the setting below to TRUE you are indicating your agreement to our EULA ({}).\neula=true\n",
        k_eula_address);
    return base::write_file_atomic(folder / "eula.txt", text, {.failure_text = FailureText::ReasonOnly});
}

bool eula_accepted(fs::path const& folder) {
    auto text = base::read_whole_file(folder / "eula.txt", 1 << 20);
    // A missing or unreadable file counts as not accepted, not as an error.
    if (!text) {
        return false;
    }
    std::string_view rest = *text;
    while (!rest.empty()) {
        auto feed = rest.find('\n');
        // On a last line without a newline `feed` is npos, and `substr(0, npos)` takes all that
        // remains. Trimming lets "  eula=true\r" pass, while "eula=TRUE" and "eula = true" don't,
        // because the comparison is exact.
        if (base::trim_white_space(rest.substr(0, feed)) == "eula=true") {
            return true;
        }
        rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    }
    return false;
}

// The version is checked before anything is written, so a refused or unprepared version never
// leaves an accepted `eula.txt` behind, even with `accept` set.
Result<leases::GameCommand> native_server_args(std::string_view version, fs::path const& folder, bool accept) {
    auto base = version_store::native_build_base(version);
    if (auto const* refused = std::get_if<version_store::NativeBuildBase::Refused>(&base.state)) {
        return fail(refused->message);
    }
    if (auto const* needs = std::get_if<version_store::NativeBuildBase::NeedsPreparation>(&base.state)) {
        return fail(version_store::unprepared_version_message(needs->version));
    }
    if (accept) {
        TRY(write_eula(folder));
    }
    // The file is read back even right after `write_eula`, so one rule decides for both a fresh
    // and an earlier acceptance. With `accept` false an existing acceptance is enough.
    if (!eula_accepted(folder)) {
        return fail("Running a server needs your agreement to the Minecraft EULA ({}). Accept it to continue.",
                    k_eula_address);
    }
    TRY(base::create_folders(folder, FailureText::ReasonOnly));
    return server_command(version, folder);
}

fs::path server_folder(std::optional<fs::path> const& dir) {
    if (dir) {
        return *dir;
    }
    // The settings file is read only when no folder was given. A given path is returned as it is,
    // without checking that it exists.
    if (auto settings = settings::read_settings_file(); settings && settings->server_dir) {
        return *settings->server_dir;
    }
    return data_location::launcher_home() / "server";
}

bool developer_offline_game(std::string_view version) {
    if (!base::env_value("VARNETH_LAUNCHER_DEVELOPER_OFFLINE") || !version.starts_with("developer-")) {
        return false;
    }
    // The overload with an error code returns false instead of throwing when the marker can't be
    // examined, so such a version counts as not installed.
    std::error_code error;
    return fs::is_regular_file(versions::version_dir(version) / ".installed", error);
}

Result<void> check_developer_single_player(std::string_view version) {
    base::ChildSpec spec;
    spec.program = versions::version_dir(version) / "varneth-client";
    spec.args = {"--launch-api"};
    spec.stderr_ = base::Stdio::Null;
    auto run = base::run_capture_within(spec, std::chrono::seconds(5));
    bool offered = false;
    // The output is read only when the run gave a result, that result holds a finished process,
    // and its exit status is success. Any other outcome leaves `offered` false and ends in the
    // same message.
    if (run && *run && (*run)->status.succeeded()) {
        if (auto options = mod_package::holder::read_launch_api_options((*run)->stdout_text)) {
            offered = std::ranges::any_of(*options, [](mod_package::holder::OptionFlag const& option) {
                // The name alone isn't enough: an option of that name listed with a value doesn't
                // count.
                return option.name == "--developer-single-player" && !option.value;
            });
        }
    }
    if (offered) return {};
    return fail(i18n::tr_with("{version} doesn't offer offline single-player: its --launch-api answer lists no "
                              "--developer-single-player. Sign in to play it, or install a newer developer build.",
                              {{"version", std::string(version)}}));
}

std::string offline_session_text() {
    return "Offline developer session: single-player only; no account features.";
}

// Looks only at the words in `args` at the time of the call, in any order. Words that
// `add_game_args` appends later are not covered, so the check belongs after them.
Result<void> check_offline_session(leases::GameCommand const& command) {
    auto const& args = command.args;
    bool offline = std::find(args.begin(), args.end(), "--developer-single-player") != args.end();
    if (offline && std::find(args.begin(), args.end(), "--server") != args.end()) {
        return fail(offline_session_text());
    }
    return {};
}

void add_game_args(leases::GameCommand& command) {
    auto settings = settings::read_settings_file();
    if (!settings) {
        return;
    }
    // The words go to the end, behind the arguments already there, and keep the order the user
    // wrote them in. Blank text adds nothing.
    for (auto& word : split_command_words(settings->game_args)) {
        command.args.push_back(std::move(word));
    }
}

std::vector<std::string> split_command_words(std::string_view text) {
    enum class Quote { None, Single, Double };
    std::vector<std::string> words;
    std::string word;
    // Tells an empty word from no word at all: "" sets it without adding a character, so the empty
    // argument is kept, while a run of blanks leaves it false and yields nothing.
    bool started = false;
    Quote quote = Quote::None;
    for (std::size_t at = 0; at < text.size();) {
        auto [c, length] = next_code_point(text, at);
        std::string_view raw = text.substr(at, length);
        // `at` moves on before the switch, so the backslash cases below find the escaped character
        // at `at`.
        at += length;
        switch (quote) {
            case Quote::None:
                if (base::is_white_space(c)) {
                    if (started) {
                        words.push_back(std::move(word));
                        word.clear();
                        started = false;
                    }
                } else if (c == '\'') {
                    quote = Quote::Single;
                    started = true;
                } else if (c == '"') {
                    quote = Quote::Double;
                    started = true;
                } else if (c == '\\') {
                    started = true;
                    // A backslash that ends the text adds no character, but the word still counts
                    // as started. Otherwise the whole next code point is taken, so an escaped
                    // multi-byte character stays in one piece.
                    if (at < text.size()) {
                        auto [_, next] = next_code_point(text, at);
                        word += text.substr(at, next);
                        at += next;
                    }
                } else {
                    word += raw;
                    started = true;
                }
                break;
            case Quote::Single:
                if (c == '\'') {
                    quote = Quote::None;
                } else {
                    word += raw;
                }
                break;
            case Quote::Double:
                if (c == '"') {
                    quote = Quote::None;
                } else if (c == '\\') {
                    // Inside double quotes a backslash escapes only a quote or another backslash.
                    // Before anything else it stays: "C:\dir" keeps its backslash, and the d is
                    // added on the next round.
                    if (at < text.size() && (text[at] == '"' || text[at] == '\\')) {
                        word += text[at];
                        ++at;
                    } else {
                        word += '\\';
                    }
                } else {
                    word += raw;
                }
                break;
        }
    }
    // Also keeps the word of a quote that was never closed.
    if (started) {
        words.push_back(std::move(word));
    }
    return words;
}

Result<std::map<std::string, std::string>> parse_env_assignments(std::string_view text) {
    std::map<std::string, std::string> pairs;
    for (auto const& word : split_command_words(text)) {
        // The split is at the first equals sign, so A=b=c gives A the value b=c, and A= gives an
        // empty value. Quotes are already gone here: A="b c" arrives as one word.
        auto equals = word.find('=');
        if (equals == std::string::npos) {
            return fail("{}: write it as NAME=value", word);
        }
        auto name = word.substr(0, equals);
        // Also rejects a word such as =x, whose name is empty.
        if (!is_name(name)) {
            return fail("{}: a variable's name is letters, digits and _, not starting with a digit", name);
        }
        pairs[name] = word.substr(equals + 1);
    }
    return pairs;
}

}  // namespace varneth::launch
