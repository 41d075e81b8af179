// The small file, text and digest operations every preparation step uses. Failures
// are "{path}: {error}" (or "{entry}: {error}"), passed up unchanged by callers.
// Files are written whole through a temporary sibling and a rename, never in place,
// so a failed or interrupted write leaves the old file (or none), never half a file;
// they are not flushed one by one, since prepared data can always be made again.
// Thread rule: any thread; nothing here keeps state.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/result.hpp"
#include "prepare/pyjson.hpp"

namespace varneth::core {
struct NbtValue;
}

namespace varneth::prepare {

namespace fs = std::filesystem;

using LogCallback = std::function<void(std::string const& line)>;

// "{path}: {system error}".
std::string path_error_text(fs::path const& path, std::error_code const& error);

// Replaces the file with `bytes` through a temporary sibling, so a failed write never
// leaves a half-written file; the folder must exist.
Result<void> write_file(fs::path const& path, std::string_view bytes);
// Contents only.
Result<void> copy_file(fs::path const& source, fs::path const& target);
// Opens the file for writing, created (0666 before the umask) or emptied; a child's
// output goes there.
Result<base::UniqueFd> create_file(fs::path const& path);
// Leaves a file that already holds exactly `bytes` untouched (its time included);
// otherwise makes the parent folder and writes.
Result<void> write_if_changed(fs::path const& path, std::string_view bytes);
// `base::create_folders`, then the folder's canonical path.
Result<fs::path> ensure_folder(fs::path const& folder);
// The folder's entries sorted by path; "{folder}: {error}".
Result<std::vector<fs::path>> sorted_dir_entries(fs::path const& folder);

// What is wrong with `bytes` as UTF-8, worded as "invalid utf-8 sequence of N bytes
// from index I" or "incomplete utf-8 byte sequence from index I"; nothing when valid.
std::optional<std::string> utf8_fault(std::string_view bytes);

// Reads, checks UTF-8 and parses; a parse failure is "{path}: {message} at byte N".
Result<pyjson::Value> read_json_file(fs::path const& path);
// Two-space indentation and one final line feed; makes the parent folder.
Result<void> write_json_file(fs::path const& path, pyjson::Value const& value);
// True when the file exists and reads as JSON; every failure gives false.
bool is_readable_json(fs::path const& path);

// The file's digest in lower-case hex: SHA-1 when `algorithm` is exactly "sha1",
// SHA-256 for any other name. Streamed in 1 MiB pieces.
Result<std::string> hash_file(fs::path const& path, std::string_view algorithm);
std::string sha256_hex(std::string_view bytes);

// The part of `path` below `base`, components joined by "/"; "{path} is outside {base}".
Result<std::string> relative_slash_path(fs::path const& path, fs::path const& base);


// A path's display text, as the platform shows it; also a process argument.
std::string display_text(fs::path const& path);

// Keeps the paths whose extension is "java".
void keep_java_sources(std::vector<fs::path>& paths);

// The lines of `text` as Python's str.splitlines() gives them, without their ends:
// LF, CR, CRLF, VT, FF, 0x1C-0x1E, U+0085, U+2028, U+2029; no empty last line.
std::vector<std::string_view> python_splitlines(std::string_view text);

// " in 12.3 s": the time since `start`, one digit after the point.
std::string elapsed_suffix(std::chrono::steady_clock::time_point start);

// The mod ids ("ModId" strings) of the compounds of a world's saved mod list, in order.
std::vector<std::string> mod_ids(std::pmr::vector<core::NbtValue> const& list);

// The file name ends in ".json", is longer than that and does not begin with ".".
bool is_plain_json_file(fs::path const& entry);
// Keeps the first object of each non-empty "name"; other elements stay.
void dedup_by_name(pyjson::Array& list, std::set<std::string>& seen);

// Takes ".varneth-prepare.lock" in `folder` (made when missing) exclusively, waiting
// as long as another preparation holds it, after logging "Waiting for another
// varneth-prepare to finish with {folder}" once. The lock lasts as long as the result.
using PreparationLock = base::FileLock;
Result<PreparationLock> lock_preparation(fs::path const& folder, LogCallback const& log);

// The SHA-256 of the preparation sources in `folder` (Cargo.toml, build.rs, src/*.rs,
// carriage returns removed); nothing when one cannot be read.
std::optional<std::string> prepare_source_stamp(fs::path const& folder);

}  // namespace varneth::prepare
