// Every runner the command tree names, one per leaf command, but for the MCP server's two
// (`cli/mcp/runners.hpp`). Kept in a light header so that the tree names its runners
// without taking in the families' own headers; each family's source defines its own.
// Thread rule: the main thread, one command per process.
#pragma once

#include "cli/runner.hpp"

namespace varneth::cli {

// Versions, game programs and the shell.
RunResult run_completions(Command const& command, bool json);
// Chooses between two lists by the record's `installed` flag; the release list is fetched only
// when the flag is off.
RunResult run_versions(Command const& command, bool json);
// Hands the tag on as typed, "latest" included, and prints the name the install returned, which
// can differ from it. Progress goes to standard error, so it never mixes with the JSON on standard
// output.
RunResult run_install(Command const& command, bool json);
// Ignores `json` but still takes it, because the function must have the type Runner to be named in
// the tree.
RunResult run_remove(Command const& command, bool json);
// The install command's closing line sends people here with `--version`, unless the version it
// installed turns out to be prepared already.
RunResult run_prepare(Command const& command, bool json);
// A definition whose parameters differ from its declaration here isn't a compile error: it makes a
// second overload, and the declared function stays undefined until the link fails. Change the
// declaration, the definition and the Runner type together.
RunResult run_update(Command const& command, bool json);
RunResult run_import_build(Command const& command, bool json);
RunResult run_native_lock(Command const& command, bool json);
RunResult run_native_build(Command const& command, bool json);
RunResult run_developer_install(Command const& command, bool json);

// Play, server, logs and the launcher's own settings.
RunResult run_play(Command const& command, bool json);
// Differs by one letter from the `run_servers_` family further down. All of these functions have
// the same type, so the compiler accepts the wrong one in the tree without a word.
RunResult run_server(Command const& command, bool json);
RunResult run_logs(Command const& command, bool json);
RunResult run_notes(Command const& command, bool json);
RunResult run_links(Command const& command, bool json);
RunResult run_no_ai(Command const& command, bool json);
RunResult run_desktop_entry(Command const& command, bool json);
RunResult run_storage(Command const& command, bool json);
RunResult run_settings(Command const& command, bool json);
RunResult run_game_args(Command const& command, bool json);
// The suffix is part of the name that the tree and the definition must both spell; nothing here
// derives a function's name from the words of its command.
RunResult run_benchmark_command(Command const& command, bool json);
RunResult run_bug_report(Command const& command, bool json);
RunResult run_share_log(Command const& command, bool json);
RunResult run_unshare_log(Command const& command, bool json);

// data
RunResult run_data_status(Command const& command, bool json);
// Command is only forward-declared by the included header, which is enough for a reference
// parameter. A source that reads the record, as `command[remove_args::tag]` does, must include the
// full type itself.
RunResult run_data_allow(Command const& command, bool json);
RunResult run_data_deny(Command const& command, bool json);
RunResult run_data_show(Command const& command, bool json);
RunResult run_data_delete(Command const& command, bool json);
RunResult run_data_send(Command const& command, bool json);
RunResult run_data_bug(Command const& command, bool json);
RunResult run_data_benchmark(Command const& command, bool json);

// account
RunResult run_account_list(Command const& command, bool json);
RunResult run_account_sign_in(Command const& command, bool json);
RunResult run_account_refresh(Command const& command, bool json);
RunResult run_account_session(Command const& command, bool json);
RunResult run_account_sign_out(Command const& command, bool json);
RunResult run_account_select(Command const& command, bool json);

// instance
RunResult run_instance_list(Command const& command, bool json);
RunResult run_instance_create(Command const& command, bool json);
RunResult run_instance_versions(Command const& command, bool json);
RunResult run_instance_java(Command const& command, bool json);
RunResult run_instance_loader(Command const& command, bool json);
RunResult run_instance_rename(Command const& command, bool json);
RunResult run_instance_delete(Command const& command, bool json);
RunResult run_instance_icon(Command const& command, bool json);
RunResult run_instance_group(Command const& command, bool json);
RunResult run_instance_select(Command const& command, bool json);
// Easily confused with run_instance_versions above, and a swap of the two would still compile.
RunResult run_instance_version(Command const& command, bool json);
RunResult run_instance_export(Command const& command, bool json);
RunResult run_instance_launch(Command const& command, bool json);
RunResult run_instance_shortcut(Command const& command, bool json);
// This and the next two belong to the instance group although their names lack its prefix, so a
// search for `run_instance_` misses them.
RunResult run_import(Command const& command, bool json);
RunResult run_others(Command const& command, bool json);
RunResult run_copy_from(Command const& command, bool json);

// worlds
RunResult run_worlds_list(Command const& command, bool json);
RunResult run_worlds_backup(Command const& command, bool json);
RunResult run_worlds_copy(Command const& command, bool json);
RunResult run_worlds_delete(Command const& command, bool json);
RunResult run_worlds_datapack_list(Command const& command, bool json);
RunResult run_worlds_datapack_add(Command const& command, bool json);
RunResult run_worlds_datapack_remove(Command const& command, bool json);

// packs
RunResult run_packs_list(Command const& command, bool json);
RunResult run_packs_add(Command const& command, bool json);
RunResult run_packs_on(Command const& command, bool json);
RunResult run_packs_off(Command const& command, bool json);
// The family prefix is what keeps this apart from run_remove and the other removals: they share
// one namespace and one parameter list, so an equal name would silently redeclare the same
// function, and two definitions of it would clash at link time.
RunResult run_packs_remove(Command const& command, bool json);

// java
RunResult run_java_list(Command const& command, bool json);
RunResult run_java_install(Command const& command, bool json);

// screenshots
RunResult run_screenshots_list(Command const& command, bool json);
RunResult run_screenshots_delete(Command const& command, bool json);

// multiplayer
RunResult run_multiplayer_list(Command const& command, bool json);
RunResult run_multiplayer_add(Command const& command, bool json);
RunResult run_multiplayer_remove(Command const& command, bool json);

// modpack
RunResult run_modpack_list(Command const& command, bool json);
RunResult run_modpack_import(Command const& command, bool json);
RunResult run_modpack_port(Command const& command, bool json);
RunResult run_modpack_play(Command const& command, bool json);
RunResult run_modpack_remove(Command const& command, bool json);

// mods
RunResult run_mods_list(Command const& command, bool json);
RunResult run_mods_search(Command const& command, bool json);
RunResult run_mods_check(Command const& command, bool json);
RunResult run_mods_install(Command const& command, bool json);
RunResult run_mods_update(Command const& command, bool json);
RunResult run_mods_add_github(Command const& command, bool json);
// Separate from run_mods_update, with a record of its own to read: a runner gets nothing but its
// record and the `--json` flag, so it can't tell which leaf called it unless the record says so.
RunResult run_mods_update_github(Command const& command, bool json);
RunResult run_mods_remove(Command const& command, bool json);
RunResult run_mods_enable(Command const& command, bool json);
RunResult run_mods_disable(Command const& command, bool json);

// rust
RunResult run_rust_status(Command const& command, bool json);
RunResult run_rust_install(Command const& command, bool json);
RunResult run_rust_remove(Command const& command, bool json);

// servers
RunResult run_servers_list(Command const& command, bool json);
RunResult run_servers_create(Command const& command, bool json);
RunResult run_servers_set_up(Command const& command, bool json);
RunResult run_servers_run(Command const& command, bool json);
// A new leaf needs its declaration in this list, a definition with the same signature in namespace
// varneth::cli, and its name in the tree; leaving out the definition shows up only when the
// program is linked.
RunResult run_servers_forget(Command const& command, bool json);

}  // namespace varneth::cli
