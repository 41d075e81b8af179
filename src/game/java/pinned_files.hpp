// Files of the Java launch road whose content is pinned by a SHA-1 digest: the digest
// of a file on disk, writing a downloaded file so that no reader sees half of it, and
// fetching bytes that are refused unless their SHA-1 is the pinned one.
// Guarantees: a destination changes only by a rename of a whole temporary sibling
// whose name is this process's own, so two launches writing one file never rename each
// other's half-written temporary into place; bytes with another digest are never
// handed on.
// Thread rule: any thread; every call blocks its caller and keeps no state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "services/downloads/version_pin.hpp"

namespace varneth::java {

namespace fs = std::filesystem;

// Fetches a URL whole: the body's bytes or a failure text.
using Fetcher = downloads::FetchFn;
// Receives one progress line at a time.
using InstallProgress = downloads::LineFn;

// 40 lower-case hexadecimal digits of the bytes' SHA-1.
std::string sha1_hex(std::string_view bytes);

// The SHA-1 of the file, read in chunks; nothing when it cannot be opened or read.
std::optional<std::string> file_sha1(fs::path const& path);

// Creates the parent folders and replaces the file whole; "{path}: {error}" naming
// the destination.
Result<void> write_file_atomically(fs::path const& path, std::string_view bytes);

// The URL's bytes when their SHA-1 is `sha1`. A fetch failure comes back unchanged; a
// digest that differs is the fragment "is not the one Varneth pins (sha1 {actual})",
// which callers put after the name of what they fetched.
Result<std::string> fetch_pinned(Fetcher const& fetcher, std::string const& url, std::string_view sha1);

}  // namespace varneth::java
