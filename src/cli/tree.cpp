// The command tree, one table per family of commands. Every about and help text here is
// the launcher's own and is shown, completed and handed to AI agents exactly as it
// stands; only the texts of `developer-install` and the refusal reason of
// `storage --clear` pass through the interface language. Each leaf names its runner and
// declares its effects where it stands: what it does to the data folders (the entry
// refuses a change during a data move), and what an agent must respect (the MCP server
// asks for confirmation, hides the command, or marks it as reaching outside).
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "cli/grammar.hpp"
#include "cli/mcp/runners.hpp"
#include "cli/runners.hpp"
#include "cli/values.hpp"

namespace varneth::cli {

namespace {

// Outside addresses named in help texts.
constexpr std::string_view k_rust_download_host = "static.rust-lang.org";
// Kept apart from the help text so that the address is written once. It is a string_view, so
// share_log_command has to wrap it in a std::string before it can be joined to the literals around
// it.
constexpr std::string_view k_paste_service_host = "mclo.gs";
constexpr std::string_view k_code_host_url = "https://github.com";

// These shared texts are ordinary std::string objects set up during static initialisation, not
// compile-time constants. The tree must therefore be built after that, from main or later: a
// cli_command call in another file's static initialiser could run before them and read strings
// that are not constructed yet.
std::string const k_instance_help = "The instance (default: the selected one)";
std::string const k_jar_downloads_help =
    "Allow missing original Java asset/data jars to be downloaded from Modrinth";
// Shared by native-build and the two GitHub commands of the mods family, so the promise about
// remembering and revoking reads the same wherever the flag appears. A change here changes the
// help of those three commands together.
std::string const k_trust_native_help =
    "Allow native code for this install (remembered; revoke in Settings, Storage)";

// Both commands that can start a server's files off, `server` and `servers create`, take their
// EULA flag's help from here. It is a function rather than a constant, so the text is put together
// when the tree is built and does not depend on the order in which static objects are initialised.
std::string eula_help() {
    return "Agree to the Minecraft EULA (" + std::string(k_minecraft_eula_url) + ")";
}

// For word lists that have no enum behind them, such as the settings keys or a server's game
// modes. Where an enum exists the tables use possible_values_of instead. Adding a word here only
// makes the table list it; the runner that reads the argument has to know it too.
std::vector<PossibleValue> words(std::initializer_list<std::string_view> names) {
    std::vector<PossibleValue> values;
    for (auto name : names) {
        // The view is copied into an owned string, because the value stays in the tree long after
        // the braced list is gone. The second member is left empty, so these words carry nothing
        // besides their name.
        values.push_back({std::string(name), {}});
    }
    return values;
}

// One element of a braced list, moved into place rather than copied: the elements of
// an initializer list are const, so a list of arguments or subcommands taken as a plain
// vector would deep-copy every one (every string of a family, then of the root again).
// The element refers to the temporary the table names, which lives until the end of the
// table's full expression, past the call that takes it.
template <class T>
class Taken {
public:
    // T belongs to the class, so `T&&` is a plain rvalue reference and not a forwarding one: a
    // temporary or a std::move binds, a named variable does not. That is why storage_command has
    // to write `std::move(clear)`. The constructor is implicit so that a braced list of specs
    // converts element by element. `value` has a name, so taking its address is allowed.
    Taken(T&& value) : m_value(&value) {}  // NOLINT(google-explicit-constructor)
    // Const, because the elements of an initializer_list can only be reached as const. The
    // constness covers the pointer and not what it points at, so moving out still works. It leaves
    // the source moved-from, so an element should be taken once; a second take would hand over
    // whatever the first one left.
    T take() const { return std::move(*m_value); }

private:
    // Does not own the object. A Taken stored past the full expression that made it would dangle,
    // so it serves as a parameter type and should not be kept in a variable or a member.
    T* m_value;
};

// Turns a braced list into a vector by moving, keeping the order in which the table was written;
// for positionals and subcommands that order is part of the meaning. T is deduced when the caller
// already has a typed initializer_list, as command and family do. A bare braced list gives nothing
// to deduce from, so such a caller has to name T.
template <class T>
std::vector<T> take_all(std::initializer_list<Taken<T>> items) {
    std::vector<T> values;
    // One allocation up front. For the root's 38 commands this avoids growing the vector several
    // times and shifting whole subtrees, with all their strings, at each growth.
    values.reserve(items.size());
    for (auto const& item : items) {
        values.push_back(item.take());
    }
    return values;
}

// Base of every table entry that is not a family: it fills in name, about and arguments and
// nothing else. The runner and the effects are chained on by the caller, either in the family that
// lists the command or in cli_subcommands, so a new command that skips that step has none. Longer
// texts such as after_help are assigned to the returned spec afterwards.
CommandSpec command(std::string name, std::string about, std::initializer_list<Taken<ArgSpec>> args = {}) {
    CommandSpec spec;
    spec.name = std::move(name);
    spec.about = std::move(about);
    // Must happen before this function returns: the temporaries behind `args` live until the end
    // of the caller's full expression, and the vector made here owns the arguments from then on.
    spec.args = take_all(args);
    return spec;
}

// A group node: it gets subcommands but no arguments and no runner, and the root lists it without
// adding any. The subcommands arrive complete with their runner and effects, so what a family
// member does is read at its own entry and not on the family.
CommandSpec family(std::string name, std::string about, std::initializer_list<Taken<CommandSpec>> subcommands) {
    CommandSpec spec;
    spec.name = std::move(name);
    spec.about = std::move(about);
    spec.subcommands = take_all(subcommands);
    return spec;
}

// The instance option without help text. Tables use it where the command's own description already
// makes the meaning plain, and write out the option with k_instance_help, or a text of their own,
// where it needs explaining. Both forms use the same common_args::instance, so a runner reads the
// value in the same way.
ArgSpec instance_option() {
    return option(common_args::instance);
}

// ---- Versions, game programs and the shell ------------------------------------------

CommandSpec completions_command() {
    // The accepted words are taken from the Shell enum, so this table needs no change when the
    // enum's words change. The argument is required: there is no default shell to fall back on.
    return command("completions", "Write a shell completion script to stdout",
                   {positional(completions_args::shell, ValueType::Word).one_of(possible_values_of<Shell>()).required()});
}

// One command with two sources: without the flag it lists releases, and with it the versions
// installed here, which needs no network. Since both only look things up, the root can declare the
// whole command a read without separating the two.
CommandSpec versions_command() {
    return command("versions", "List Varneth releases, or the installed versions",
                   {flag(release_args::installed).with_help("Only the versions installed here (no network)")});
}

CommandSpec install_command() {
    // The tag has no word list, so `latest` and a real tag such as v2026.10.13 pass the parser in
    // the same way, and telling them apart is the runner's work. It is required, so a bare
    // `install` does not mean the newest release.
    return command("install", "Download and install a release (a tag such as v2026.10.13, or \"latest\")",
                   {positional(release_args::tag).required()});
}

CommandSpec remove_command() {
    // Unlike install, this offers no `latest` in its text. The root marks the command as one that
    // cannot be undone, and the tag is required, so there is no form of it that picks a version
    // for the user.
    return command("remove", "Remove an installed version", {positional(remove_args::tag).required()});
}

CommandSpec import_build_command() {
    // Kept in a variable because command() has no parameter for after_help. trust_unsigned is not
    // marked required here, unlike the flag of the same name in developer_install_command, so the
    // parser lets the command through without it and the runner sees whether it was given.
    auto spec = command(
        "import-build",
        "Install a game program you have, such as a varneth-client built on your fork's Actions, as its "
        "own version on an installed base's game files, and select it. A local unsigned developer base is "
        "allowed only when explicitly selected or named with --version. Nothing signed it: it runs with "
        "your rights, and updates never replace it",
        {
            positional(import_build_args::path, ValueType::Path)
                .required()
                .with_help("The program (varneth-client, varneth-client.exe on Windows), or a zip holding it"),
            option(import_build_args::version).with_help(
                "The installed base whose game files it plays with (default: the selected usable base, else "
                "the newest release or Nightly; developer bases need explicit selection)"),
            flag(import_build_args::trust_unsigned)
                .with_help("You picked this build yourself and trust it with full access to this computer"),
        });
    // Printed as laid out: the `\n` characters end the lines, while the breaks between the
    // literals are only in the source. When a sentence is reworded, the `\n` positions have to be
    // moved along with it, or the help gets one very long or very short line.
    spec.after_help =
        "The program must match this computer's executable format and carry the exact "
        "`varneth-game-executable;`\n"
        "identity signature embedded by ordinary and launcher-generated games. It carries no mod API level "
        "or build id,\n"
        "and is not a signature of authenticity. Unmarked programs are refused.";
    return spec;
}

CommandSpec prepare_command() {
    // Two sources that exclude each other: a game folder on disk, or a download. The conflict is
    // declared on one side, by the string \"download\", which the compiler does not check against
    // the argument's constant; after a rename it has to be updated by hand. Giving neither is
    // allowed and leads to the default search that the help describes.
    return command(
        "prepare", "Prepare a version's resources from your own Minecraft install, or from Mojang",
        {
            option(prepare_args::minecraft, ValueType::Path)
                .with_help("The game folder of the official launcher, Prism Launcher, MultiMC, the Modrinth "
                           "App, ATLauncher or GDLauncher (default: the launcher's, then every launcher's "
                           "default)")
                .conflicts_with({"download"}),
            flag(prepare_args::download).with_help("Download Minecraft from Mojang instead of taking it from an install"),
            option(prepare_args::version).with_help("The installed version (default: the selected one)"),
        });
}

// ---- Developer install (its texts follow the interface language) ---------------------

CommandSpec developer_install_command(Translate tr) {
    // `tr` runs while the table is built, so the spec holds finished text in the language of that
    // moment. After a language change the tree has to be built again. The command's name stays
    // outside `tr`, because scripts type it. All three arguments are required, the trust flag
    // included, so the parser itself insists on the consent.
    auto spec = command(
        "developer-install", tr("Install a local unsigned developer build from a trusted checkout"),
        {
            positional(developer_install_args::checkout, ValueType::Path)
                .required()
                .with_help(tr("The trusted clean Varneth checkout to package")),
            option(developer_install_args::program, ValueType::Path)
                .required()
                .with_help(tr("The real varneth-client executable built from that committed checkout")),
            flag(developer_install_args::trust_unsigned)
                .required()
                .with_help(tr("Allow executing this checkout's build code and unsigned game with your rights")),
        });
    // Adjacent literals are joined before `tr` is called, so it receives the whole text with its
    // line break as one argument. A change to any piece changes that argument, and translations
    // matched by the English text would have to follow.
    spec.after_help = tr(
        "Example: varneth-launcher developer-install CHECKOUT --program CHECKOUT/target/debug/varneth-client "
        "--trust-unsigned\n"
        "This executes the checkout's build code and an unsigned game with your rights. Trust both before "
        "continuing.");
    // The longer description, beside the one-line `about` passed to command() above. It is a
    // separate text and does not repeat or include `about`, so a change to what the command does
    // may need both edited.
    spec.long_about = tr(
        "Install a local unsigned developer build. This runs the checkout's build code through cargo run -p "
        "xtask -- package. Commit tracked changes and rebuild first. Build varneth-ctl, varneth-prepare and "
        "varneth-server beside the game, generate varneth-wasm-std.wasm beside it with cargo run --locked -p "
        "cargo-varneth-mod -- wasm-std PATH, and compile exporters into the checkout's exporters folder. "
        "Native builds use the saved local source commit, including unpublished commits. Select this base "
        "explicitly; automatic updates never replace it.");
    return spec;
}

// ---- Play, server, storage, notes and links ------------------------------------------

CommandSpec play_command() {
    // `--server` excludes `--world` and `--join`, since each of them decides where the game opens.
    // The conflict is written once, on `--server`. `--arg` accepts values that begin with a hyphen
    // and may be repeated: `--arg --server-thread --arg x` passes two arguments, where otherwise
    // `--server-thread` would be read as an unknown option of the launcher. `--account` holds for
    // this launch and does not touch the saved choice.
    return command(
        "play", "Start the client",
        {
            flag(play_args::allow_jar_downloads).with_help(k_jar_downloads_help),
            option(play_args::version).with_help("Installed version to play (default: instance version)"),
            option(common_args::instance).with_help(
                "The instance to play (its name or id; default: the selected one). A Java instance starts "
                "its Minecraft: Java Edition, downloaded with its Java the first time"),
            option(play_args::world).with_help("Open or create this world (a folder under saves) at once"),
            flag(play_args::creative).with_help("Creative mode for a new world"),
            option(play_args::join).with_help("Join a friend's world with its invite code"),
            option(play_args::server)
                .with_help("Join this server at once: an address, or a server of the list by name or position")
                .conflicts_with({"world", "join"}),
            option(play_args::arg)
                .repeatable()
                .hyphen_values()
                .with_help("An extra argument for the game, passed through as-is (repeatable), for example "
                           "--server-thread"),
            option(play_args::account).shown_as("WHO").with_help(
                "Play this launch as this signed-in account (its name or UUID), without changing the one "
                "`account select` picked: several games can play as several accounts at once"),
        });
}

CommandSpec server_command() {
    // Shares play_args with the play command, so a change to one of those constants reaches both
    // tables. The folder's default is stated in the help and not with defaults_to, so the parsed
    // command shows no value when the option is absent, and the runner fills it in.
    return command("server", "Run a dedicated server here; type commands into its console",
                   {
                       flag(play_args::allow_jar_downloads).with_help(k_jar_downloads_help),
                       option(play_args::dir, ValueType::Path)
                           .with_help("The server's folder (default: the one the launcher uses)"),
                       option(play_args::version),
                       flag(play_args::accept_eula).with_help(eula_help()),
                   });
}

CommandSpec storage_command(Translate tr) {
    // Built as a named variable, because invalid_reason is a plain member that has to be set after
    // the chained calls. The value type is StorageClear and not a word list: run_storage reads a
    // parsed value whose category is empty for `all` and set for a single row.
    auto clear = option(storage_args::clear, ValueType::StorageClear)
                     .with_help("Request cleanup of build-files, prebuilt-games, spare-game-builds, "
                                "rust-compiler, other-caches or all rows; game-accessible caches refuse "
                                "cleanup without enforceable lifetime exclusion");
    // Only this reason goes through `tr`; the help above and the long text below stay in English.
    // It has to be set before the option is moved into the table.
    clear.invalid_reason = tr("Unknown");
    // The std::move is needed to compile, since Taken binds to rvalues only. `clear` is moved-from
    // after this statement and must not be read again.
    auto spec = command("storage", "Show disposable storage by category as JSON. Builds must be idle",
                        {std::move(clear)});
    // Begins with the short description, so that text is written once and the long help opens with
    // the same sentence. This relies on `about` having been filled by command() above; assigning
    // long_about first would leave the opening blank.
    spec.long_about =
        spec.about +
        "\n\nRust/Cargo/temp build-tool caches remain clearable. Game-accessible caches, installed-version "
        "removal and automatic runtime eviction retain files while any launch path lacks enforceable "
        "lifetime exclusion; an empty process scan is not authorization. Read-only reports stay available. "
        "Private launch records and raw captures are collected together only after all participating "
        "owners exit, under the exclusive permanent namespace gate. Published unit keys persist until "
        "exclusive unit removal. Registry entry counts are logged; lock entries are not age-collected.";
    return spec;
}

CommandSpec notes_command() {
    // The tag is left optional, and no default is declared: when it is absent the runner sees no
    // value and shows the newest release, as the text promises.
    return command("notes", "Show a release's patch notes (default: the newest)", {positional(notes_args::tag)});
}

CommandSpec links_command() {
    // Relies on the default of command()'s last parameter, an empty list, so the spec ends up with
    // no arguments of its own.
    return command("links", "Show the website, roadmap and documentation links");
}

// ---- Native builds --------------------------------------------------------------------

CommandSpec native_lock_command() {
    // The folder is required here, while native-build takes the same native_args::folder as an
    // optional argument with a default. The lock is made for one named mod. `--update-lock` is the
    // explicit permission to replace a lock that is already there, so a plain call is not the way
    // to refresh one.
    return command(
        "native-lock", "Generate the registry-only Cargo.lock for one native mod, without executing mod code",
        {
            positional(native_args::folder, ValueType::Path).required(),
            flag(native_args::update_lock).with_help("Explicitly replace an existing lock with newly resolved registry pins"),
        });
}

// One command with four ways to run. Plain, it builds for an instance, with the folder optional.
// `--sync-internals` and `--catalog` are discovery modes that need a folder and refuse the options
// that describe an instance build. `--server-output` exports an engine into a folder and needs a
// mod folder too. The modes are kept apart by the conflict and requirement lists alone, so a new
// option has to be added to the lists of the modes it does not fit.
CommandSpec native_build_command() {
    // Requirements chain: `--catalog-output` needs `--catalog`, which needs the folder, so the
    // output option by itself is refused. `--allow-jar-downloads` is tied to the server export in
    // the same way. `--update` excludes `--version`, because one moves to the newest version and
    // the other names one. The lists use argument ids with underscores, such as \"server_output\",
    // not the dashed spelling typed on the command line. The mixins flag is hidden from help but
    // still parsed.
    return command(
        "native-build",
        "Native mods (docs/modding/src/how-to/native-mods.md): compile flat Rust mod projects against the "
        "instance's exact Varneth source revision with the launcher's own Rust, as the version the instance "
        "then plays. Not sandboxed: the mods' code runs with your rights",
        {
            flag(native_args::sync_internals)
                .with_help("Discover internal uses through compiler diagnostics. Prints resolved declarations "
                           "as JSON for cargo varneth-mod internals sync; never installs or selects a game")
                .conflicts_with({"server_output", "instance", "version", "update", "profile"})
                .requires_args({"folder"}),
            flag(native_args::catalog)
                .conflicts_with({"sync_internals", "server_output", "instance", "version", "update", "profile"})
                .requires_args({"folder"}),
            option(native_args::catalog_output, ValueType::Path)
                .with_help("Copy discovery catalogs into this caller-owned empty directory")
                .requires_args({"catalog"}),
            positional(native_args::folder, ValueType::Path)
                .with_help("A mod folder (varneth-mod.toml with [native], Cargo.toml and src/), or a folder of "
                           "them (default: the native mods installed and turned on in the instance). Server "
                           "exports also read wasm internals declarations from .vmod packages directly in "
                           "this folder"),
            option(native_args::server_output, ValueType::Path)
                .shown_as("DIR")
                .with_help("Export mode: build a standalone dedicated-server engine into this folder instead "
                           "of an instance's build. Needs a mod FOLDER; no instance is read or changed, and "
                           "no launcher config is written")
                .conflicts_with({"instance"})
                .requires_args({"folder"}),
            flag(native_args::allow_jar_downloads)
                .with_help("Allow exact-hash jar downloads into the local cache for the server export; jar "
                           "bytes are never included in the exported folder")
                .requires_args({"server_output"}),
            option(common_args::instance).with_help("The instance whose installed native mods to build, and which then "
                                         "plays the build (default: the selected one)"),
            option(native_args::version).with_help(
                "The installed version whose game files the build reuses, and whose commit it builds on when "
                "no mod pins one (default: the one the instance plays, so a rebuild stays on its Varneth)"),
            flag(native_args::update)
                .with_help("Move to the newest installed release or Nightly instead of the Varneth the "
                           "instance plays (rebuilds the mods for that pinned SDK)")
                .conflicts_with({"version"}),
            flag(native_args::trust_native_code).with_help(k_trust_native_help),
            option(native_args::profile, ValueType::Word)
                .one_of(possible_values_of<NativeBuildProfile>())
                .with_help("Native mods use the pinned SDK's optimized compilation settings. The game is "
                           "never rebuilt by a mod build"),
            flag(native_args::mixins_from_source)
                .hidden()
                .with_help("Build the varneth-mixins tool from its pinned source instead of downloading the "
                           "prebuilt one: for CI, which keeps that path proven"),
            flag(native_args::back_up_worlds)
                .with_help("When a mod this build can't use was saved into the instance's worlds, back those "
                           "worlds up (into the game folder's backups/) and build without it. Without this "
                           "the build stops and names the worlds, leaving the instance as it is")
                .conflicts_with({"server_output"}),
        });
}

// ---- Accounts --------------------------------------------------------------------------

CommandSpec account_family() {
    // The effects differ from one entry to the next: list, sign-in and session are not offered to
    // agents, while refresh, sign-out and select are, with sign-out marked as not undoable. The
    // target of sign-in is read through account_args::target but typed as `--for`, because named()
    // overrides the spelling. Leaving it out means a new sign-in, so the option is not required,
    // while the commands that act on an existing account require `who`.
    return family(
        "account", "Microsoft accounts: list them (the default), sign in, sign out, or pick the one that plays",
        {
            command("list", "The signed-in accounts and which one plays")
                .runs(run_account_list).reads().not_offered(),
            command("sign-in", "Sign in with a Microsoft account in your browser (device code)",
                    {option(account_args::target).named("for").with_help(
                        "Sign this account (name or UUID) in again: another Microsoft account is refused and "
                        "who plays stays the same")}).runs(run_account_sign_in).not_offered(),
            command("refresh", "Renew an account's session now, even when its access token is still fresh",
                    {positional(account_args::who).required()}).runs(run_account_refresh),
            command("session",
                    "Renew an account's session for a game already running: prints the read-once session "
                    "file it hands over (`--json`: {\"session_file\"} or {\"authentication\"} when it can't)",
                    {positional(account_args::who).required()}).runs(run_account_session).not_offered(),
            command("sign-out",
                    "Sign out: the account's tokens leave the keychain (and the secrets file, where it kept "
                    "them)",
                    {positional(account_args::who).required().with_help("Its name or UUID")})
                        .runs(run_account_sign_out).cannot_be_undone(),
            command("select", "Play as this account", {positional(account_args::who).required()}).runs(run_account_select),
        });
}

// ---- Settings, logs and reports ------------------------------------------------------

CommandSpec settings_command() {
    // The description and the word list below both name the fourteen keys, so a new key goes into
    // both as well as into the runner. The keys are dashed, while the listing's members use
    // underscores: `cache-limit-gib` shows up as `cache_limit_gib`. The listing has three members
    // more, game_args, desktop_entry and no_ai, each of which has a command of its own. A value is
    // accepted only together with a key; a key alone passes the parser.
    return command(
        "settings",
        "Show the launcher's settings, or set one (the Settings page): selected-version TAG (use this "
        "version for the selected Varneth instance), game-architecture auto|x64|arm64, minecraft-dir PATH, "
        "server-dir PATH (\"default\" resets a folder), install-new-versions on|off, prune-old-versions "
        "on|off (delete old versions after an install, keeping the ones instances use and the newest few), "
        "keep-versions N (how many of the newest to keep; \"default\" is 2), opening-animation on|off, proxy "
        "http://host:port|socks5://host:port (\"default\" removes it), while-playing stay|minimize|hide (what "
        "the window does while the game runs), language system|en|fr|ru|de|zh|es|uk|pl (the window's "
        "language; system follows the computer's), accent "
        "violet|blue|teal|green|amber|red|pink|#rrggbb|DEGREES (a named accent, any colour, or any hue), "
        "background PATH (a picture behind Home; \"default\" shows Varneth's landscape), cache-limit-gib N "
        "(managed cache limit in GiB: 10, 25 (default), 50, 100; 0 disables automatic cleanup)",
        {
            positional(settings_args::key, ValueType::Word)
                .one_of(words({"selected-version", "minecraft-dir", "server-dir", "install-new-versions",
                               "prune-old-versions", "keep-versions", "opening-animation", "game-architecture",
                               "proxy", "while-playing", "language", "accent", "background",
                               "cache-limit-gib"})),
            // A word that starts with a hyphen stays an option, so `settings proxy --help` never stores
            // "--help"; a negative hue goes after `--`.
            positional(settings_args::value).with_help("The new value (with KEY)").requires_args({"key"}),
        });
}

CommandSpec game_args_command() {
    // hyphen_values makes `game-args --server-thread` store the word instead of failing on an
    // unknown option. The settings value leaves that out on purpose, as noted there. Omitting the
    // argument shows the current text, which is why the root declares this command a read when
    // bare, and as not undoable because setting replaces the earlier text.
    return command("game-args",
                   "Show or set the extra arguments the game starts with (for example --server-thread); quotes "
                   "group a word with spaces in it",
                   {positional(settings_args::args).hyphen_values().with_help("Omit to show the current arguments")});
}

CommandSpec share_log_command() {
    // The std::string in the middle is what makes the `+` legal, since two literals cannot be
    // added. The instance is optional: run_share_log falls back to the current instance when none
    // is named. The root marks the command as reaching outside, which matches the upload it makes.
    return command("share-log",
                   "Upload an instance's latest.log to " + std::string(k_paste_service_host) +
                       " (a paste service for Minecraft logs) and print its link, for a bug report: only when "
                       "the player asks. The home folder, the user name and the account names are taken out "
                       "first; the link expires after 90 days unread",
                   {option(common_args::instance).with_help(k_instance_help)});
}

CommandSpec unshare_log_command() {
    // Takes id and token as a single word, exactly as share-log prints it. The table checks no
    // format; run_unshare_log looks for the colon and fails with its own message when there is
    // none.
    return command("unshare-log", "Delete a log shared with share-log: the \"<id>:<token>\" it printed",
                   {positional(share_log_args::shared).required()});
}

CommandSpec logs_command() {
    // `--lines` has a declared default, so the runner always has a number, 100 unless the user
    // says otherwise, and the U64 type leaves no room for a negative one. `--crash` chooses
    // another file altogether. The two are not declared as conflicting, so giving both passes the
    // parser.
    return command(
        "logs",
        "Print the end of the game's log (logs/latest.log in the game folder), or its newest crash report",
        {
            // As with share-log: a Java instance's game writes its log in that instance's folder, not Varneth's.
            option(common_args::instance).with_help("The instance whose game folder to read (default: the selected one)"),
            option(play_args::lines, ValueType::U64).defaults_to("100").with_help("How many lines of latest.log"),
            flag(play_args::crash).with_help("The newest crash report instead"),
        });
}

CommandSpec update_command() {
    // The effects belong to the command and not to its flags: `update --check` only reports, yet
    // it carries the same declaration as an `update` that installs. Giving it gentler effects
    // would take a separate subcommand, or a rule such as the one for bare commands.
    return command("update", "Look for a newer Varneth release and launcher, and install them",
                   {flag(update_args::check).with_help("Only report what is available")});
}

CommandSpec desktop_entry_command() {
    // One flag turns the command round: bare, it adds the entry; with `--remove` it takes it out
    // and also stops later additions. The bare form therefore changes something, so the root does
    // not declare it a read when bare as it does for settings.
    return command("desktop-entry",
                   "Linux: put Varneth in the applications menu (an entry and the icon, under $XDG_DATA_HOME), "
                   "or take it out with --remove",
                   {flag(desktop_entry_args::remove).with_help("Remove the entry and the icon, and stop adding them back")});
}

CommandSpec bug_report_command() {
    // The offline counterpart of `data bug`. It takes the same data_args::text and data_args::log,
    // but it writes a file and sends nothing, so the root does not mark it as reaching outside,
    // while the other is marked so in its own table. There is no `--yes` here, because there is no
    // sending to confirm.
    return command(
        "bug-report",
        "Write a bug report to a file you attach to the issue by hand; nothing is sent (docs/telemetry.md)",
        {
            positional(data_args::text).required(),
            flag(data_args::log).with_help("Add the end of the game's log (names and worlds hidden, without chat)"),
        });
}

// ---- Data collection -----------------------------------------------------------------

CommandSpec data_family() {
    // allow and deny take one or more kinds: many() accepts `performance crashes` in a single
    // call, and required() refuses an empty list, so a bare `data allow` cannot stand for all. The
    // kinds have no word list here and are named in the descriptions only. bug and benchmark share
    // the `--yes` flag, which skips the question before sending. The reads, status and show, are
    // kept apart from the entries that change consent or send data.
    return family(
        "data",
        "Opt-in data collection (docs/telemetry.md): what is allowed, what would be sent, and deleting it; all "
        "off until you allow a kind",
        {
            command("status", "What is allowed, the install ID and how many items wait (the default)")
                .runs(run_data_status).reads(),
            command("allow", "Turn kinds on: performance, crashes, bugs, benchmarks, or all",
                    {positional(data_args::kinds).many().required()}).runs(run_data_allow).open_world(),
            command("deny", "Turn kinds off: performance, crashes, bugs, benchmarks, or all",
                    {positional(data_args::kinds).many().required()}).runs(run_data_deny),
            command("show", "Print exactly what would be sent").runs(run_data_show).reads(),
            command("delete", "Delete everything sent from here, and what waits, and take a new install ID")
                .runs(run_data_delete).cannot_be_undone(),
            command("send", "Send what is waiting now").runs(run_data_send).open_world(),
            command("bug", "Send a bug report you write; it is printed first, as it would leave",
                    {
                        positional(data_args::text).required(),
                        flag(data_args::log).with_help("Add the end of the game's log (scrubbed, without chat)"),
                        flag(data_args::yes).with_help("Send without asking"),
                    }).runs(run_data_bug).open_world(),
            command("benchmark", "Upload a benchmark report (docs/benchmark-report.md); it is printed first",
                    {positional(data_args::file, ValueType::Path).required(), flag(data_args::yes)}).runs(run_data_benchmark).open_world(),
        });
}

// ---- Instances -----------------------------------------------------------------------

std::string const k_others_folder_help =
    "Look in this folder instead: a launcher's folder, a folder of instances (its instances/, the CurseForge "
    "app's Instances) or one instance";

// The largest family. Its entries mostly take the instance as a required positional, so a change
// is not applied to the selected instance by accident; export and shortcut use
// instance_or_selected and may leave it out. The java, delete and launch entries are marked as not
// undoable, while import, others and copy-from use runners without the `instance` part in their
// names. The export declares itself a read, since it writes only the shared file, and names the
// flag and the option that can replace one.
CommandSpec instance_family() {
    // The options of create form a chain: `--loader-version` needs `--loader`, which needs
    // `--minecraft`, which excludes `--copy`. So `--minecraft 1.21.4 --loader fabric` passes,
    // `--loader fabric` alone does not, and neither can be joined with a copy. The loader command
    // excludes `--version` when `--list` is given, because listing chooses nothing. The export
    // format takes its words and its default from the same enum, so the default is not a second
    // spelling to keep up to date.
    return family(
        "instance", "Instances: separate game folders, each with its own worlds, options and packs",
        {
            command("list", "The instances, each with its game folder (* = the one Play starts)")
                .runs(run_instance_list).reads(),
            command("create",
                    "Make an instance: empty but for your options and name, or a copy of another one's worlds, "
                    "options and packs",
                    {
                        positional(instance_args::name).required(),
                        option(instance_args::copy).with_help("The instance to copy (its name or id)"),
                        option(instance_args::minecraft)
                            .with_help("Make a Minecraft: Java Edition instance of this version (1.21.4, latest "
                                       "or latest-snapshot) instead of a Varneth one")
                            .conflicts_with({"copy"}),
                        option(instance_args::loader)
                            .with_help("With this mod loader: fabric, quilt, forge or neoforge")
                            .requires_args({"minecraft"}),
                        option(instance_args::loader_version)
                            .with_help("The loader's version (default: its newest stable one)")
                            .requires_args({"loader"}),
                    }).runs(run_instance_create),
            command("versions", "The versions of Minecraft: Java Edition a Java instance can play, the newest first",
                    {flag(instance_args::snapshots).with_help("Snapshots too"), flag(instance_args::old).with_help("Old betas and alphas too")})
                        .runs(run_instance_versions).reads(),
            command("java", "A Java instance's Java: its own Java home or the automatic pick, memory and JVM arguments",
                    {
                        positional(instance_args::instance).required(),
                        option(instance_args::home, ValueType::Path).with_help("A Java home to run it on").conflicts_with({"auto"}),
                        flag(instance_args::automatic).with_help(
                            "Go back to the Java the version needs, picked or downloaded by the launcher"),
                        option(instance_args::memory, ValueType::U32).with_help("The most memory the game may use, in MiB"),
                        option(instance_args::args).hyphen_values().with_help("Extra JVM arguments (one string; \"\" clears them)"),
                        option(instance_args::window).with_help(
                            "The game window's size, as 1280x720; \"default\" goes back to the game's own"),
                    }).runs(run_instance_java).cannot_be_undone(),
            command("loader",
                    "A Java instance's mod loader: fabric, quilt, forge or neoforge, or none. --list shows its "
                    "versions",
                    {
                        positional(instance_args::instance).required(),
                        positional(instance_args::new_loader).required(),
                        option(instance_args::version).with_help("The loader's version (default: its newest stable one)"),
                        flag(instance_args::list)
                            .with_help("List the loader's versions for the instance's Minecraft instead")
                            .conflicts_with({"version"}),
                    }).runs(run_instance_loader),
            command("rename", "Rename an instance (its folder stays)",
                    {positional(instance_args::instance).required(), positional(instance_args::name).required()}).runs(run_instance_rename),
            command("delete",
                    "Delete an instance: its folder (worlds, options, packs) goes to the Trash, where you can get "
                    "it back. Varneth's own instance stays",
                    {positional(instance_args::instance).required()}).runs(run_instance_delete).cannot_be_undone(),
            command("icon",
                    "Set an instance's icon: a block or item name from your prepared files (grass_block), a "
                    "colour (#3fa7d6), or none",
                    {positional(instance_args::instance).required(), positional(instance_args::icon).required()}).runs(run_instance_icon),
            command("group", "Put an instance in a sidebar group, or take it out with no group",
                    {positional(instance_args::instance).required(), positional(instance_args::group)}).runs(run_instance_group),
            command("select", "Make Play start this instance", {positional(instance_args::instance).required()})
                .runs(run_instance_select),
            command("version",
                    "Keep an instance on one installed Varneth version, or \"latest\" to follow updates again",
                    {positional(instance_args::instance).required(), positional(instance_args::pinned_version).required()}).runs(run_instance_version),
            command("export",
                    "Export an instance (or a port) to share: its settings, packs, Varneth mods and the worlds "
                    "named, as a .mrpack (resource packs from Modrinth listed by download) or a zip. Never logs, "
                    "screenshots or account data; worlds go without their per-player files",
                    {
                        positional(instance_args::instance_or_selected).with_help(k_instance_help),
                        option(instance_args::format, ValueType::Word)
                            .one_of(possible_values_of<ExportFormat>())
                            .defaults_to(std::string(enum_word(ExportFormat::Mrpack))),
                        option(instance_args::world).repeatable().with_help(
                            "A world to put in it (its name or folder); repeat for more"),
                        option(instance_args::out, ValueType::Path)
                            .with_help("Where to write it (default: \"<name>.mrpack\" in the current folder)"),
                        flag(instance_args::replace).with_help("Replace the file already at --out"),
                    }).runs(run_instance_export).reads().replacing("replace", "out"),
            command("launch",
                    "Show or set what runs around an instance's game: a shell command before it (the game starts "
                    "only if it succeeds), a wrapper it runs through (`nice -n 5`), environment variables "
                    "(\"NAME=value NAME2=value\") and a shell command after it exits. An empty value clears one. "
                    "The game and the commands also get INST_NAME, INST_ID, INST_DIR, INST_MC_DIR and, for a "
                    "Java instance, INST_JAVA. On Linux, also GameMode, MangoHud and the dedicated graphics card, "
                    "when the computer has them",
                    {
                        positional(instance_args::instance).required(),
                        option(instance_args::pre_launch),
                        option(instance_args::wrapper),
                        option(instance_args::post_exit),
                        option(instance_args::env),
                        option(instance_args::gamemode).with_help("Linux: run it through GameMode (gamemoderun), on or off"),
                        option(instance_args::mangohud).with_help("Linux: MangoHud's overlay, on or off"),
                        option(instance_args::dedicated_gpu)
                            .with_help("Linux: the dedicated graphics card (DRI_PRIME, or NVIDIA's offload), on or off"),
                    }).runs(run_instance_launch).cannot_be_undone(),
            command("shortcut",
                    "Put a shortcut on the desktop that plays an instance (`play --instance`): a .desktop file "
                    "(also in the applications menu) on Linux, an app on macOS, a .lnk on Windows",
                    {
                        positional(instance_args::instance_or_selected).with_help(k_instance_help),
                        flag(instance_args::remove).with_help("Move the instance's shortcuts to the trash instead"),
                    }).runs(run_instance_shortcut),
            command("import",
                    "Import what a file is, as dropping it on the window does: a shared instance (a .mrpack "
                    "without mod loaders, such as `instance export` writes, or a game folder zip) becomes a new "
                    "instance; a Java modpack goes to the Modpacks import; a resource or shader pack into the "
                    "instance (default: the selected one)",
                    {
                        positional(import_args::file, ValueType::Path).required(),
                        option(common_args::instance).with_help("The instance a pack goes into"),
                        option(import_args::name).with_help(
                            "The name of the instance a shared instance or a --java pack becomes (default: the "
                            "pack's name, or the file's)"),
                        flag(import_args::java).with_help(
                            "A .mrpack becomes a Minecraft: Java Edition instance with its Minecraft version, mod "
                            "loader, mods and overrides, instead of a Varneth instance or a Modpacks import"),
                        flag(import_args::trust_unsigned).with_help(
                            "For a game build: you picked it yourself and trust it with full access to this "
                            "computer"),
                    }).runs(run_import),
            command("others",
                    "List the instances other launchers keep (Prism Launcher, MultiMC, the official launcher, the "
                    "CurseForge app, the Modrinth App), read without changing anything there",
                    {option(others_args::folder, ValueType::Path).with_help(k_others_folder_help)}).runs(run_others).reads(),
            command("copy-from",
                    "Copy another launcher's instance into a new Java instance: its Minecraft version and its game "
                    "folder (worlds, mods, packs, options); the other launcher's copy stays as it is",
                    {
                        positional(others_args::name).required().with_help("Its name, as `instance others` lists it"),
                        option(others_args::folder, ValueType::Path).with_help(k_others_folder_help),
                        option(others_args::new_name).named("as").with_help("The new instance's name (default: the same)"),
                        option(others_args::minecraft).with_help("The Minecraft version it plays, when its launcher doesn't "
                                                      "say (the CurseForge app, the Modrinth App)"),
                    }).runs(run_copy_from),
        });
}

// ---- Worlds and packs ------------------------------------------------------------------

CommandSpec worlds_family() {
    // Each entry can name an instance; list explains the option, and the others use the bare
    // instance_option. The world is a required positional wherever something is changed, and it
    // comes first, so `datapack-add WORLD FILE` must keep that order. Both remove-like entries and
    // delete go to the trash but are still marked as not undoable, as nothing in this table brings
    // a world or pack back.
    return family(
        "worlds", "An instance's single-player worlds: list them, back one up, copy or delete it",
        {
            command("list", "The worlds: name, mode, version, last played and size (the default)",
                    {option(common_args::instance).with_help(k_instance_help)}).runs(run_worlds_list).reads(),
            command("backup", "Zip a world into the instance's backups/ folder, as the game's Make Backup does",
                    {positional(worlds_args::world).required().with_help("Its folder or name"), instance_option()})
                        .runs(run_worlds_backup),
            command("copy", "Copy a world beside it, as \"<name> (1)\"",
                    {positional(worlds_args::world).required(), instance_option()}).runs(run_worlds_copy),
            command("delete", "Move a world to the system's trash", {positional(worlds_args::world).required(), instance_option()})
                .runs(run_worlds_delete).cannot_be_undone(),
            command("datapack-list", "A world's data packs, and which are on",
                    {positional(worlds_args::world).required(), instance_option()}).runs(run_worlds_datapack_list).reads(),
            command("datapack-add", "Copy a data pack zip into a world (the game turns it on when the world opens)",
                    {positional(worlds_args::world).required(), positional(worlds_args::file, ValueType::Path).required(),
                     instance_option()}).runs(run_worlds_datapack_add),
            command("datapack-remove", "Move a world's data pack to the system's trash",
                    {positional(worlds_args::world).required(),
                     positional(worlds_args::pack).required().with_help("Its file name, with or without .zip"),
                     instance_option()}).runs(run_worlds_datapack_remove).cannot_be_undone(),
        });
}

// Sets no default on purpose. `packs list` uses the option as a filter, where absence means both
// kinds, while on, off and remove add the resource default themselves. A default placed here would
// silently hide shader packs from the list.
ArgSpec pack_kind_option() {
    return option(packs_args::kind, ValueType::Word).one_of(possible_values_of<PackKind>());
}

// The pack kind a command works on when none is given: resource packs.
std::string const& default_pack_kind() {
    // A function-local static is created on the first call, so it does not depend on the order of
    // static initialisation as the file's other shared strings do. It lives until the program
    // ends, which makes the returned reference good to keep, and it takes its spelling from the
    // enum.
    static std::string const kind(enum_word(PackKind::Resource));
    return kind;
}

// on, off and remove need a kind because the pack is given by file name or title, and without
// `--kind` they work on resource packs; a shader pack has to be asked for. add has no kind option
// at all: it gets a file, not the name of something already in the instance.
CommandSpec packs_family() {
    auto const& resource = default_pack_kind();
    return family(
        "packs", "An instance's resource and shader packs: list, add, turn on or off, remove",
        {
            command("list", "The resource and shader packs, and which are on (the default)",
                    {pack_kind_option().with_help("Only this kind"), option(common_args::instance).with_help(k_instance_help)})
                        .runs(run_packs_list).reads(),
            command("add", "Copy a pack file in: a resource pack .zip, a shader pack .zip or a .vshader",
                    {positional(packs_args::file, ValueType::Path).required(), instance_option()}).runs(run_packs_add),
            command("on", "Turn a pack on (a resource pack goes on top; a shader pack replaces the one that was on)",
                    {positional(packs_args::pack).required().with_help("Its file name or title"),
                     pack_kind_option().defaults_to(resource), instance_option()}).runs(run_packs_on),
            command("off", "Turn a pack off",
                    {positional(packs_args::pack).required(), pack_kind_option().defaults_to(resource), instance_option()})
                        .runs(run_packs_off),
            command("remove", "Turn a pack off and move it to the system's trash",
                    {positional(packs_args::pack).required(), pack_kind_option().defaults_to(resource), instance_option()})
                        .runs(run_packs_remove).cannot_be_undone(),
        });
}

// ---- Java, screenshots, multiplayer and modpacks ----------------------------------------

CommandSpec java_family() {
    // The install argument has no word list, because it takes two forms: a major such as `21`, or
    // a component name such as `java-runtime-delta`. The majors in the text are there for the
    // reader and are not enforced by the table, so a word outside them gets as far as the runner.
    return family("java", "Java for Minecraft: Java Edition instances: list the runtimes, download Mojang's",
                  {
                      command("list", "The Java runtimes Varneth downloaded from Mojang and the ones installed on "
                                      "this computer").runs(run_java_list).reads(),
                      command("install",
                              "Download Mojang's Java runtime: a major (8, 16, 17, 21, 25) or a component name from "
                              "a version's JSON (java-runtime-delta)",
                              {positional(java_args::java).required()}).runs(run_java_install),
                  });
}

CommandSpec screenshots_family() {
    // The delete entry asks for the file name and not a position, so the newest-first order of the
    // list does not matter to it. With or without `.png` both pass the parser, and matching them
    // to a file is left to the runner.
    return family("screenshots", "The screenshots F2 took in an instance: list, delete",
                  {
                      command("list", "The screenshots, the newest first, with their files (the default)",
                              {option(common_args::instance).with_help(k_instance_help)}).runs(run_screenshots_list).reads(),
                      command("delete", "Move a screenshot to the system's trash",
                              {positional(screenshots_args::screenshot).required().with_help("Its file name, with or without .png"),
                               instance_option()}).runs(run_screenshots_delete).cannot_be_undone(),
                  });
}

CommandSpec multiplayer_family() {
    // Positions count from 1, so `remove 1` means the first server in the list. The same argument
    // may also be a name or an address, so it has no numeric type. The name's default in add
    // appears in the help only; without defaults_to the runner sees no value and has to supply
    // `Minecraft Server` itself.
    return family(
        "multiplayer", "The servers in an instance's Multiplayer list (servers.dat): list, add, remove",
        {
            command("list", "The servers of the game's Multiplayer screen (the default)",
                    {option(common_args::instance).with_help(k_instance_help)}).runs(run_multiplayer_list).reads(),
            command("add", "Add a server to the list",
                    {positional(multiplayer_args::address).required().with_help(
                         "Its address, as in the game's Add Server (host or host:port)"),
                     option(multiplayer_args::name).with_help("Its name in the list (default: Minecraft Server)"), instance_option()})
                 .runs(run_multiplayer_add),
            command("remove", "Remove a server from the list: its position from 1, name or address",
                    {positional(multiplayer_args::server).required(), instance_option()})
                        .runs(run_multiplayer_remove).cannot_be_undone(),
        });
}

CommandSpec modpack_family() {
    // The entries follow the order in which they are used: import a pack, port it, then play it.
    // port and play name the pack by the folder name that list shows, not by the path that was
    // imported. `--from` on port offers jars the user already has. play takes the same
    // `--allow-jar-downloads` text as the top-level play command, from the shared constant.
    return family(
        "modpack",
        "Modpacks: import a Java pack, see its coverage report, port what this computer can and play it as its "
        "own profile (docs/modpacks.md)",
        {
            command("list", "The imported packs and their coverage (the default)").runs(run_modpack_list).reads(),
            command("import", "Import a .mrpack, a CurseForge zip or an instance folder, and write its coverage report",
                    {positional(modpack_args::path, ValueType::Path).required()}).runs(run_modpack_import),
            command("port", "Get the jars of what this computer can port and carry them over",
                    {
                        positional(modpack_args::pack).required().with_help("The pack's folder name, as list shows it"),
                        option(modpack_args::from, ValueType::Path)
                            .with_help("A folder with your own jars (an installed instance, a downloads folder)"),
                        option(modpack_args::version).with_help("The installed version the ports are for (default: the selected one)"),
                    }).runs(run_modpack_port),
            command("play", "Play a ported pack as its own profile",
                    {positional(modpack_args::pack).required(), flag(modpack_args::allow_jar_downloads).with_help(k_jar_downloads_help),
                     option(modpack_args::version)}).runs(run_modpack_play),
            command("remove", "Remove an imported pack: its jars, ports and the profile's saves",
                    {positional(modpack_args::pack).required()}).runs(run_modpack_remove).cannot_be_undone(),
        });
}

// ---- The mod browser -------------------------------------------------------------------

ArgSpec mod_source_option() {
    // Words and default both come from the ModSource enum, so they are not typed out here. search,
    // check and install share the option, and because of the default their runners have a source
    // even when the user names none.
    return option(mods_args::source, ValueType::Word)
        .one_of(possible_values_of<ModSource>())
        .defaults_to(std::string(enum_word(ModSource::Modrinth)));
}

CommandSpec mods_family() {
    // A lambda and not a variable, because Taken moves its element into the table: one shared
    // ArgSpec would not bind without std::move, and once moved it would be empty for the next
    // entry. Each call makes a fresh option that is ready to be moved.
    auto instance = [] { return option(common_args::instance).with_help(k_instance_help); };
    // search accepts any number of words, including none, as its text is many() but not required.
    // check is not declared a read although it installs nothing, because its answer is kept. The
    // two GitHub entries are the ones here that are not offered to agents, and the ones that take
    // the native trust flag. In add-github the option read through mods_args::mod_id is typed as
    // `--mod`, and its text needs a std::string between the literals to be joined.
    return family(
        "mods",
        "The mod browser: Java mods, resource packs and modpacks from Modrinth (CurseForge support is coming "
        "soon), each file checked against its checksum (docs/mod-browser.md)",
        {
            command("list", "What the browser installed in an instance (the default)", {instance()})
                .runs(run_mods_list).reads(),
            command("search",
                    "Search for packs Varneth loads, or for what a Java instance runs (made for its Minecraft "
                    "version and loader)",
                    {
                        positional(mods_args::text).many(),
                        option(mods_args::kind, ValueType::Word)
                            .one_of(possible_values_of<ContentKind>())
                            .defaults_to(std::string(enum_word(ContentKind::Resource))),
                        flag(mods_args::everything).with_help("Also what was made for other versions or runs only partly, "
                                                     "each marked"),
                        mod_source_option(),
                        instance(),
                    }).runs(run_mods_search).reads(),
            command("check",
                    "Say how well a Java mod runs in Varneth: its jar is downloaded (checksum checked), carried "
                    "over and read; the answer is kept",
                    {
                        positional(mods_args::project).required(),
                        flag(mods_args::everything).with_help("Allow a version made for another Minecraft version (1.21 and later)"),
                        mod_source_option(),
                    }).runs(run_mods_check),
            command("install",
                    "Install a pack and what it needs into an instance, by its id or slug (checksums checked); a "
                    "Java mod is ported into varneth-mods and turned on (a Java instance gets the jar made for its "
                    "version and loader in mods/); a modpack is imported as an instance of its own; a data pack "
                    "goes into the world `--world` names",
                    {
                        positional(mods_args::project).required(),
                        option(mods_args::world).with_help(
                            "Install the project's data pack into this world of the instance (its name or folder)"),
                        instance(),
                        flag(mods_args::everything).with_help("Allow a version made for another Minecraft version"),
                        mod_source_option(),
                    }).runs(run_mods_install),
            command("update", "Update what the browser installed (or one pack)",
                    {positional(mods_args::project_or_all), flag(mods_args::check).with_help("Only say what is newer"), instance()})
                        .runs(run_mods_update),
            command("add-github",
                    "Install a native mod from a GitHub link (docs/modding/src/how-to/native-mods.md, \"Install "
                    "from GitHub\"): " +
                        std::string(k_code_host_url) +
                        "/OWNER/REPO (its latest release, else its default branch), .../releases/tag/TAG, "
                        ".../tree/REF or .../commit/SHA. Resolved to an exact release file or commit, checked like "
                        "a registry mod. NOT reviewed by the Varneth registry",
                    {
                        positional(mods_args::url).required(),
                        option(mods_args::mod_id).named("mod").with_help("The mod to install when the link holds several"),
                        flag(mods_args::all).with_help("Install every mod the link holds"),
                        instance(),
                        flag(mods_args::trust_native_code).with_help(k_trust_native_help),
                    }).runs(run_mods_add_github).not_offered(),
            command("update-github",
                    "Look for newer versions of the native mods installed from GitHub (the latest release, or the "
                    "default branch's head for a mod installed from a commit), and install them",
                    {
                        positional(mods_args::id).with_help("One mod (default: all of them)"),
                        flag(mods_args::check).with_help("Only say what is newer"),
                        instance(),
                        flag(mods_args::trust_native_code).with_help(k_trust_native_help),
                    }).runs(run_mods_update_github).not_offered(),
            command("remove", "Remove a pack the browser installed", {positional(mods_args::project).required(), instance()})
                .runs(run_mods_remove).cannot_be_undone(),
            command("enable",
                    "Turn on a mod the browser installed (varneth-mods.txt; the game's Mods screen has no switch; "
                    "in a Java instance, its file loses `.disabled`)",
                    {positional(mods_args::project).required(), instance()}).runs(run_mods_enable),
            command("disable",
                    "Turn off a mod the browser installed; it stays installed (in a Java instance, as "
                    "`<file>.disabled`)",
                    {positional(mods_args::project).required(), instance()}).runs(run_mods_disable),
        });
}

// ---- Toolchain, dedicated servers, agents and the benchmark --------------------------------

CommandSpec rust_family() {
    // Everything here concerns the launcher's own toolchain, so remove deletes that folder and the
    // Cargo home of the native builds and leaves a Rust installed on the system alone. The
    // download host sits in a constant above; install's description is the place where it is
    // joined in.
    return family(
        "rust",
        "The portable Rust toolchain native mods compile with (docs/modding/src/how-to/native-mods.md): the "
        "launcher's own, in its data folder, never installed on the system",
        {
            command("status", "Whether it is installed, its version and whether this computer can link with it")
                .runs(run_rust_status).reads(),
            command("install", "Download the pinned toolchain from " + std::string(k_rust_download_host) +
                                   " (once), checked by SHA-256").runs(run_rust_install),
            command("remove", "Delete the toolchain and the native builds' Cargo home")
                .runs(run_rust_remove).cannot_be_undone(),
        });
}

// run hands the rest of the line to another program. Its arguments are many() and must come after
// `--`: in `servers run \"My server\" -- status` the server is `My server` and the arguments are
// `status`. The separator keeps words that start with a hyphen from being read as the launcher's
// own options, and required() refuses a call that names a server but no command.
CommandSpec servers_family() {
    // The defaults of create are spelled twice, in the description (survival, normal, 10 players)
    // and in defaults_to below, so both change together. `--seed` excludes `--copy-world`, since a
    // copied world already has its seed. `--check-accounts` stays accepted but hidden, so older
    // scripts still parse, and it conflicts with `--offline` because the two ask for opposite
    // things. Without `--open` the server keeps its whitelist, which the repeatable `--player`
    // fills.
    return family(
        "servers",
        "Servers hosted with varneth-server (the Servers page): list them, create one, or run any varneth-server "
        "command on one",
        {
            command("list", "The servers, their folder and whether they run").runs(run_servers_list).reads(),
            command("create",
                    "Create a server; with no options it is a new world, survival, normal, 10 players, friends only",
                    {
                        option(servers_args::name).defaults_to("My server"),
                        option(servers_args::seed)
                            .with_help("The new world's seed (default: random)")
                            .conflicts_with({"copy_world"}),
                        option(servers_args::copy_world, ValueType::Path)
                            .with_help("Start from a copy of this world folder (one of your saves)"),
                        option(servers_args::mode, ValueType::Word)
                            .one_of(words({"survival", "creative", "adventure", "spectator"}))
                            .defaults_to("survival"),
                        option(servers_args::difficulty, ValueType::Word)
                            .one_of(words({"peaceful", "easy", "normal", "hard"}))
                            .defaults_to("normal"),
                        option(servers_args::max_players, ValueType::U32).defaults_to("10"),
                        flag(servers_args::open).with_help("Let anyone in (no whitelist)"),
                        flag(servers_args::offline).with_help(
                            "Do not check players' Minecraft accounts (offline mode: anyone can use any name)"),
                        flag(servers_args::check_accounts)
                            .hidden()
                            .with_help("Kept for old scripts: account checking is now the default")
                            .conflicts_with({"offline"}),
                        option(servers_args::players).named("player").repeatable().with_help(
                            "Who may join (repeatable); the first becomes an operator"),
                        option(servers_args::version).with_help(
                            "The installed version whose programs and game files servers use, if none are set up yet"),
                        flag(servers_args::accept_eula).with_help(eula_help()),
                    }).runs(run_servers_create).open_world(),
            command("set-up", "Copy an installed, prepared version's programs and game files for the servers (again)",
                    {option(servers_args::version)}).runs(run_servers_set_up),
            command("run", "Run a varneth-server command on a server, for example: servers run \"My server\" -- status",
                    {positional(servers_args::server).required().with_help("The server's name or folder"),
                     positional(servers_args::args).required().many().after_separator()}).runs(run_servers_run),
            command("forget", "Take a server off the list (its folder stays)",
                    {positional(servers_args::server).required()})
                .runs(run_servers_forget).cannot_be_undone(),
        });
}

// hide_ai_commands looks this command up by the literal name `mcp`. A rename here has to be
// repeated there: a name that is not found is skipped without an error, and the command would stay
// visible while No AI is on.
CommandSpec mcp_command() {
    return command("mcp",
                   "Serve the Model Context Protocol on stdin and stdout, for AI agents (refused while No AI is on)");
}

// Found by name in hide_ai_commands as well, so the same care applies to a rename. The client is
// optional, and without it the configuration for each client is shown. The words are a plain list
// without an enum, so a new client needs a word here and a case in the runner.
CommandSpec agent_config_command() {
    return command(
        "agent-config",
        "How to connect an AI agent (Claude Code, Codex, Cursor, any MCP client) to `mcp`: the config to paste "
        "and the command that adds it (refused while No AI is on)",
        {
            option(agent_config_args::client, ValueType::Word)
                .one_of(words({"claude-code", "codex", "cursor", "generic"}))
                .with_help("Only this client"),
            flag(agent_config_args::test).with_help("Start the MCP server as a client would and say whether it answered"),
        });
}

// Not among the names that hide_ai_commands hides, so the switch stays listed while No AI is on
// and the user can find the way back. Omitting the state shows it, but the root does not declare
// the bare form a read; it keeps the command from being offered to agents, so an agent cannot lift
// the switch through it.
CommandSpec no_ai_command() {
    return command("no-ai",
                   "Show or set No AI: on hides and turns off every AI feature (the companion, agent control, "
                   "varneth-ctl and both MCP servers); off, the default, makes them available",
                   {positional(links_args::state, ValueType::Word).one_of(words({"on", "off"})).with_help(
                       "Omit to show the current state")});
}

CommandSpec benchmark_command() {
    // The default of 5 starts gives one cold start, the first, and four that follow it. U64 rules
    // out negative counts but not 0, so the table itself sets no lower bound above that.
    return command("benchmark",
                   "Measure the launcher: starts (the first is the cold one), page switching, idle CPU and memory, "
                   "the release list fetch; writes a benchmark report to benchmarks/ in its data folder",
                   {option(benchmark_args::repeats, ValueType::U64).defaults_to("5").with_help("How many times to start it")});
}

// The 38 top-level commands, in the order usage and help list them.
CommandSpec cli_subcommands(CommandSpec root, Translate translate) {
    // T is named because a braced list of specs gives take_all nothing to deduce it from. The
    // temporaries live until the semicolon, after the vector has been filled. Single commands get
    // their runner and effects here, while families bring theirs along, so a family is listed
    // bare. The order is what the user sees. The assignment replaces any subcommands the root had,
    // so nothing may be added to it earlier.
    root.subcommands = take_all<CommandSpec>({
        completions_command().runs(run_completions).reads().not_offered(),
        versions_command().runs(run_versions).reads(),
        install_command().runs(run_install),
        developer_install_command(translate).runs(run_developer_install).not_offered(),
        remove_command().runs(run_remove).cannot_be_undone(),
        import_build_command().runs(run_import_build).not_offered(),
        prepare_command().runs(run_prepare),
        play_command().runs(run_play).not_offered(),
        server_command().runs(run_server).not_offered(),
        storage_command(translate).runs(run_storage).reads_when_bare(),
        native_lock_command().runs(run_native_lock),
        native_build_command().runs(run_native_build).not_offered(),
        notes_command().runs(run_notes).reads(),
        links_command().runs(run_links).reads(),
        account_family(),
        settings_command().runs(run_settings).reads_when_bare(),
        game_args_command().runs(run_game_args).reads_when_bare().cannot_be_undone(),
        share_log_command().runs(run_share_log).open_world(),
        unshare_log_command().runs(run_unshare_log).cannot_be_undone(),
        logs_command().runs(run_logs).reads(),
        update_command().runs(run_update),
        desktop_entry_command().runs(run_desktop_entry),
        bug_report_command().runs(run_bug_report),
        data_family(),
        instance_family(),
        worlds_family(),
        packs_family(),
        java_family(),
        screenshots_family(),
        multiplayer_family(),
        modpack_family(),
        mods_family(),
        rust_family(),
        servers_family(),
        mcp_command().runs(run_mcp).not_offered(),
        agent_config_command().runs(run_agent_config).reads().not_offered(),
        no_ai_command().runs(run_no_ai).not_offered(),
        benchmark_command().runs(run_benchmark_command).open_world(),
    });
    // `root` is a by-value parameter, so returning it moves the whole tree out and does not copy
    // it.
    return root;
}

}  // namespace

// The do-nothing translation: it has the shape cli_command expects of a Translate and returns its
// input as an owned string. Pass it when the tree is wanted in English, or when no interface
// language has been chosen.
std::string untranslated(std::string_view english) {
    return std::string(english);
}

// Builds a complete new tree on each call and keeps nothing between calls, so the caller owns the
// result and may change it, as hide_ai_commands does. The language is fixed by `translate` at this
// moment; to show another one, call this again.
CommandSpec cli_command(Translate translate) {
    CommandSpec root;
    root.name = std::string(k_program_name);
    root.version = VARNETH_VERSION;  // the project's version, from the build
    root.about = "Installs, prepares and starts Varneth. Without a subcommand, opens the window.";
    // Declared once on the root and marked global, so the tables of the subcommands do not repeat
    // it. Runners receive it as their second parameter, and some ignore it: run_storage prints
    // JSON either way, and run_unshare_log prints text either way.
    root.args.push_back(
        flag("json").global().with_help("Print JSON instead of text, where a command has something to report"));
    // The root is moved in with its name, version, about and `--json` already set; cli_subcommands
    // adds the commands and hands the same object back. `root` must not be used after this line.
    return cli_subcommands(std::move(root), translate);
}

// Changes a finished tree in place: the two AI commands are flagged as hidden and moved behind the
// others, but they are not removed, so they can still be found by name. Only the root's direct
// subcommands are searched. Running it twice gives the same tree as running it once.
void hide_ai_commands(CommandSpec& root) {
    // The order of these names decides the final order. A list ending in mcp, agent-config, no-ai,
    // benchmark becomes agent-config, no-ai, benchmark, mcp after the first pass, and no-ai,
    // benchmark, mcp, agent-config after the second.
    for (std::string_view name : {"mcp", "agent-config"}) {
        // Has to be a reference. With plain `auto` the loop would rearrange a copy and leave the
        // caller's tree as it was.
        auto& list = root.subcommands;
        auto found = std::find_if(list.begin(), list.end(), [&](CommandSpec const& c) { return c.name == name; });
        // A tree without the command is left alone, so the function also accepts a root that was
        // built with fewer commands. The check must come before `found` is dereferenced, as the
        // end iterator points at no element.
        if (found == list.end()) {
            continue;
        }
        // Taken out before the erase, which would destroy the element and make `found` invalid.
        // Moving keeps the spec's strings and arguments without copying them.
        CommandSpec moved = std::move(*found);
        // Closes the gap by shifting the later commands forward one place, so their relative order
        // is kept. Neither `found` nor an iterator behind it may be used after this.
        list.erase(found);
        moved.is_hidden = true;
        // The push may reallocate the vector, so each pass searches again from the start and
        // carries no iterator over. References to subcommands that a caller took before this
        // function ran are no longer valid afterwards.
        list.push_back(std::move(moved));
    }
}

}  // namespace varneth::cli
