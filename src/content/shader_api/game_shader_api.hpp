// The shader API versions an installed Varneth version serves, asked of the game itself:
// its client program run with "--launch-api" prints one JSON reply and exits. Each
// version's answer is kept for the life of the process (a reinstalled version has a new
// key); a failed answer is asked again after a minute. The window's thread never waits
// for the game: it gets the fallback "0.2" with the key still pending, the query runs on
// a thread of its own, and `shader_api_generation` tells the window when to ask again.
// An operation on one instance scopes that instance's answer to its thread with
// `shader_api_of_version`; the shader-pack checks on the thread read it.
// Thread rule: any thread. The cache, the list of running queries and the listener each
// have a lock, never held together nor while the game runs or the listener is called;
// the background flag and the current answer are per thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "content/shader_packs/shader_api_record.hpp"

namespace varneth::game_shader_api {

// The record lives beside the shader-pack checks, which read it.
using shader_packs::CurrentShaderApi;
using shader_packs::k_fallback_shader_api;
using shader_packs::ShaderApiAnswer;
using shader_packs::ShaderApiScope;
using shader_packs::VersionKey;

VersionKey installed_version_stamp(std::string_view name);

// Runs the version's "varneth-client --launch-api" with null input and error output:
// the served list, or nothing when it can't start, outlives `limit`, prints more than
// 64 KiB, fails, or prints anything but one reply with at least one version.
std::optional<std::vector<std::string>> run_launch_api(std::string_view version,
                                                       std::chrono::milliseconds limit = std::chrono::seconds(5));

// Keeps the outcome; an earlier good answer survives a failed retry. The list to use, or
// nothing.
std::optional<std::vector<std::string>> store_shader_api(VersionKey const& key,
                                                         std::optional<std::vector<std::string>> outcome);

// The answer for the version (or none). `force` asks again at once after a recent
// failure, except on the window's thread.
ShaderApiAnswer query_shader_api(std::optional<std::string_view> version, bool force);

// Marks the calling thread as the window's: its queries run in the background.
void mark_ui_thread();

// Moves on whenever a background query ends or a new answer is stored.
std::uint64_t shader_api_generation();
// Called on the thread that moved the generation on, after it did, so the window asks
// again without looking at the generation on a beat; the last one given replaces the
// one before.
void on_new_answer(std::function<void()> listener);

// The answer for the game this folder plays: the instance whose home it is, or the
// default installed version; asked with force.
CurrentShaderApi current_shader_api_for(std::filesystem::path const& game_folder);

// Makes the answer for the game this folder plays (the instance whose home it is, or the
// default installed version) the thread's current one until the scope ends.
ShaderApiScope shader_api_of_version(std::filesystem::path const& game_folder);

// Nothing when the current game's shader API is known (the thread's, else the selected
// instance's), else "the installed game didn't say which shader API it serves. Try again".
Result<void> shader_api_cached();

// The versions the current game serves: the thread's answer, else the selected
// instance's (asked without force).
std::vector<std::string> served_shader_apis();

}  // namespace varneth::game_shader_api
