/*
 * Turns the user's choices into a new hosted server, adopts a folder that is already on the disk,
 * and moves a server to the trash. Both ways of adding one first make sure the shared server
 * programs and game files are in place, then leave the settings to the server program's own
 * "init", and call `register_server` last, so a folder whose "init" failed isn't listed. Creating
 * also copies a world and picks ports before "init"; a failed copy, "init" or "config set" goes
 * through `remove_leftover_folder`. Deleting runs its refusals first, then takes the folder's
 * lock, moves the folder and edits the list.
 */
#include "servers/hosting/server_lifecycle.hpp"

#include <algorithm>
#include <system_error>

#include "base/file_copy.hpp"
#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/env.hpp"
#include "base/text.hpp"
#include "servers/hosted_servers/server_folders.hpp"
#include "servers/hosting/server_programs.hpp"
#include "servers/hosting/server_reads.hpp"
#include "services/desktop/trash.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::hosting {

namespace fs = std::filesystem;

namespace {

// Copies a world: folders are walked, every other entry is copied as a file with its
// contents, and a link to a file brings what it points at. A link is never walked
// into, so no link can make the walk loop or carry it beyond the file the user's link
// names; a link to a folder, or one that leads nowhere, ends the copy with a sentence
// saying which link it was, as does a FIFO, a socket or a device. `session.lock`, at
// any depth, belongs to the game that had the world open and is left out. A full disk
// is told as the server's folder's, never as the world's.
Result<void> copy_world(fs::path const& from, fs::path const& to) {
    auto copied = base::copy_folder(from, to,
                                    {.what = "world",
                                     .links = base::CopiedLinks::AnyFile,
                                     .left_out = [](fs::path const& relative) { return relative.filename() == "session.lock"; }});
    if (!copied) return fail(copied.error().text);
    return {};
}

std::optional<std::uint16_t> port_after_colon(std::string_view bind) {
    auto colon = bind.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto digits = bind.substr(colon + 1);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // Five digits at most keep `stoul` from throwing on overflow; what is left to refuse is 65536
    // to 99999, which the range check below does before the cast could wrap.
    if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) {
        return std::nullopt;
    }
    auto value = std::stoul(std::string(digits));
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// The game and panel ports the listed servers' settings name.
std::vector<std::uint16_t> ports_in_use() {
    std::vector<std::uint16_t> ports;
    for (auto const& entry : load_servers_json()) {
        auto settings = read_server_settings(entry.dir);
        // Settings that can't be read add no ports and don't stop the search, so one broken server
        // can't block the creation of another.
        if (!settings || !settings->is_object()) continue;
        auto const& value = *settings;
        if (auto server = value.find("server"); server != value.end() && server->is_object()) {
            auto port = server->find("port");
            if (port != server->end() && port->is_number_unsigned()) {
                ports.push_back(static_cast<std::uint16_t>(port->get<std::uint64_t>()));
            }
        }
        if (auto panel = value.find("panel"); panel != value.end() && panel->is_object()) {
            auto bind = panel->find("bind");
            if (bind != panel->end() && bind->is_string()) {
                if (auto port = port_after_colon(bind->get<std::string>())) ports.push_back(*port);
            }
        }
    }
    return ports;
}

// Sorts a setup failure by its wording: the "isn't prepared yet" text of `check_server_version`
// contains "prepared" and becomes `GameFiles`, while "has no server program" becomes `Other`.
// Rewording that text changes the kind the caller gets.
StartProblem setup_problem(std::string text) {
    auto kind = text.find("prepared") != std::string::npos ? ProblemKind::GameFiles : ProblemKind::Other;
    return StartProblem{kind, std::move(text)};
}

}  // namespace

Result<void> check_player_name(std::string_view name) {
    // Spelled-out ASCII ranges, because `isalnum` depends on the locale and a letter such as "é"
    // must be refused. An empty name passes this test and is caught by the length check.
    bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plain || name.size() < 3 || name.size() > 16) {
        return fail("{} {}", i18n::tr_with("{name} isn't a Minecraft name.", {{"name", base::quoted_text(name)}}),
                    i18n::tr(k_player_name_rule));
    }
    return {};
}

// Builds the words for "init" and checks nothing itself: the names must already have passed
// `check_player_name`, as `create_server` sees to. The first name in the list also becomes the
// operator.
std::vector<std::string> server_init_args(NewServer const& request, std::string const& world_folder,
                                          std::uint16_t game_port) {
    std::vector<std::string> args{"init", "--yes"};
    if (request.accept_eula) args.push_back("--eula");
    args.insert(args.end(), {"--world", world_folder});
    // What the user typed goes in one word with its option ("--seed=-5"), so the
    // server program's parser can only read it as that option's value, whatever it
    // begins with; the folder and port are the launcher's own words.
    auto seed = base::trim_white_space(request.seed_or_source);
    // For a copied world `seed_or_source` holds a folder, so it must not be passed as a seed. A
    // blank seed is left out altogether, and " 42 " becomes "--seed=42".
    if (request.world_choice == WorldChoice::New && !seed.empty()) {
        args.push_back("--seed=" + std::string(seed));
    }
    args.insert(args.end(), {"--port", std::to_string(game_port)});
    args.push_back(request.use_whitelist ? "--whitelist" : "--no-whitelist");
    if (!request.require_online) args.push_back("--offline");
    for (auto const& player : request.player_names) args.push_back("--player=" + player);
    if (!request.player_names.empty()) args.push_back("--op=" + request.player_names.front());
    return args;
}

std::vector<std::string> server_config_args(NewServer const& request, std::uint16_t panel_port) {
    // Keeps the player limit between 1 and 1000: 0 is written as 1, and 5000 as 1000.
    auto players = std::clamp<std::uint32_t>(request.max_players, 1, 1000);
    return {"config",
            "set",
            "world.game_mode=" + request.game_mode,
            "world.difficulty=" + request.difficulty,
            "server.max_players=" + std::to_string(players),
            "server.motd=" + std::string(base::trim_white_space(request.name)),
            "panel.bind=127.0.0.1:" + std::to_string(panel_port)};
}

// The steps build on each other: the refusals that need no disk work come first, the programs must
// be there before "init" and "config" can run, and the world is copied before "init" is told its
// folder name.
ServerResult<ServerEntry> create_server(NewServer const& request, std::optional<std::string> const& version,
                                        Progress const& progress) {
    auto report = [&](std::string const& step) {
        if (progress) progress(step);
    };
    if (!request.accept_eula) {
        return tl::unexpected(
            StartProblem{ProblemKind::Eula, "Running a server needs your agreement to the Minecraft EULA."});
    }
    // Before any program runs: a name the game refuses would make a server nobody can
    // be let into, and one like "--offline" must never reach a command line.
    for (auto const& player : request.player_names) {
        if (auto checked = check_player_name(player); !checked) {
            return tl::unexpected(other_problem(checked.error()));
        }
    }
    // `version` matters only when the programs or the game files are missing; with both in place,
    // creation goes on without one and installs nothing.
    if (!server_program_path() || !server_game_files_ready()) {
        if (!version) {
            return tl::unexpected(other_problem("Install a Varneth version first (Versions page), then prepare it."));
        }
        report("Setting up the server programs from Varneth " + *version);
        if (auto installed = install_server_runtime(*version); !installed) {
            return tl::unexpected(setup_problem(installed.error()));
        }
    }
    // `name` stays empty when the user typed only spaces, and that empty text is what the server's
    // message of the day gets; `shown_name` falls back to "My server" for the list and the folder,
    // which is then "my-server".
    auto name = std::string(base::trim_white_space(request.name));
    auto shown_name = name.empty() ? std::string("My server") : name;
    auto folder = new_server_folder(shown_name);
    if (auto created = base::create_folders(folder, FailureText::ReasonOnly); !created) {
        return tl::unexpected(other_problem(created.error()));
    }
    std::string world_folder = "world";
    if (request.world_choice == WorldChoice::Copy) {
        fs::path source(request.seed_or_source);
        // A path ending in "/" has an empty `filename`, so "saves/My World/" takes its name from
        // the parent path, "My World", and the copy lands in "my-world". A source of "/" has no
        // name at all and gives "world".
        auto last = source.filename().empty() ? source.parent_path().filename() : source.filename();
        world_folder = last.empty() ? "world" : server_folder_slug(last.string());
        report("Copying the world " + request.seed_or_source);
        // `copy_world` walks into no link, so a world folder that is itself a link has to be
        // resolved to its target first. The name above was taken before this, so the copy keeps
        // the link's name and not the target's.
        auto root = base::canonical_path(source);
        auto copied = root ? copy_world(*root, folder / world_folder)
                           : Result<void>(fail("{}: {}", source.string(), base::system_error_text(root.error())));
        if (!copied) {
            return tl::unexpected(
                other_problem(hosted_servers::remove_leftover_folder(folder, "Couldn't copy the world: " + copied.error())));
        }
    }
    // A stopped server holds no port open, so its ports can be learned only from its settings;
    // both picks below leave these out.
    auto excluded = ports_in_use();
    auto game_port = free_port(25565, excluded);
    auto panel_port = free_port(8130, excluded);
    report("Writing the server's settings");
    // "config" takes the message of the day from the request, so it gets a copy with the trimmed
    // name; the caller's request stays as it was.
    NewServer written = request;
    written.name = name;
    if (auto init = run_server_tool(folder, server_init_args(written, world_folder, game_port)); !init) {
        auto problem = init.error();
        // Only the message passes through the clean-up; the problem keeps its kind, which the
        // caller may act on.
        problem.message = hosted_servers::remove_leftover_folder(folder, problem.message);
        return tl::unexpected(problem);
    }
    if (auto config = run_server_tool(folder, server_config_args(written, panel_port)); !config) {
        auto problem = config.error();
        problem.message = hosted_servers::remove_leftover_folder(folder, problem.message);
        return tl::unexpected(problem);
    }
    ServerEntry entry{shown_name, folder, std::nullopt};
    if (auto listed = register_server(entry); !listed) {
        return tl::unexpected(other_problem(listed.error()));
    }
    return entry;
}

ServerResult<ServerEntry> add_server_folder(fs::path const& folder, std::string const& name,
                                            std::optional<std::string> const& version) {
    // The resolved path is what gets listed. `delete_server` refuses a folder that is a link, so a
    // server added through a link could otherwise not be deleted from its entry.
    auto chosen = base::canonical_path(folder);
    if (!chosen) {
        return tl::unexpected(other_problem(fmt::format("{}: {}", folder.string(), base::system_error_text(chosen.error()))));
    }
    std::error_code error;
    bool has_settings = fs::exists(*chosen / "server.toml", error);
    if (!server_program_path() || !server_game_files_ready()) {
        if (!version) return tl::unexpected(other_problem(std::string(i18n::tr("Install a Varneth version first."))));
        if (auto installed = install_server_runtime(*version); !installed) {
            return tl::unexpected(setup_problem(installed.error()));
        }
    }
    // An existing `server.toml` is left as it is. When "init" fails the folder stays too, unlike
    // in `create_server`, since it is the user's own and may hold other things.
    if (!has_settings) {
        if (auto init = run_server_tool(*chosen, {"init", "--yes"}); !init) return tl::unexpected(init.error());
    }
    ServerEntry entry{name, *chosen, std::nullopt};
    if (auto listed = register_server(entry); !listed) return tl::unexpected(other_problem(listed.error()));
    return entry;
}

Result<void> delete_server(fs::path const& folder) {
    auto entries = load_servers_json();
    // Only a listed folder may go to the trash, so a wrong path from a caller ends here before
    // anything is touched.
    if (std::none_of(entries.begin(), entries.end(),
                     [&](ServerEntry const& entry) { return same_folder(entry.dir, folder); })) {
        return fail("This server is no longer in the launcher’s list.");
    }
    if (background_service_enabled(folder)) {
        return fail("Turn off running in the background before deleting this server.");
    }
    std::error_code error;
    // `symlink_status` looks at the link itself; plain `status` would follow it and report the
    // target, so a link could not be told from a real folder.
    auto status = fs::symlink_status(folder, error);
    if (error) return fail(error.message());
    if (fs::is_symlink(status) || !is_server_folder(folder)) {
        return fail("This is not a server folder.");
    }
    // A server that has not run yet may have no `.varneth` folder, and the lock file needs one to
    // be created in.
    TRY(base::create_folders(folder / ".varneth", FailureText::ReasonOnly));
    auto lock = TRY(base::FileLock::open(folder / ".varneth" / "lock", FailureText::ReasonOnly));
    // Doesn't wait: a running server may hold the lock for days, so a lock that is taken is
    // reported as a server to stop.
    if (!lock.try_lock(base::LockMode::Exclusive)) {
        return fail("Stop the server before deleting it.");
    }
    if (auto moved = desktop::move_to_trash(folder); !moved) {
        return fail("Could not move the server to the trash: {}", moved.error());
    }
    lock.unlock();
    // The list changes only after the move, so a failed move leaves the server listed. If saving
    // the list fails, `load_servers_json` still skips the entry, because its folder is gone.
    if (auto unlisted = unregister_server(folder); !unlisted) {
        return fail("The server was moved to the trash, but its list could not be saved: {}", unlisted.error());
    }
    return {};
}

}  // namespace varneth::hosting
