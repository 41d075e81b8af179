// The two checks of a downloaded file that read it whole: its SHA-256, and its minisign
// signature under a project's key. Both stream the file in 64 KiB blocks, so a file
// of any size costs the same memory. The key is always a parameter.
// Thread rule: any thread; no shared state.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::mod_package::download_checks {

// 64 lower-case hexadecimal digits; "{path}: {error}" when the file can't be opened,
// the system's error text alone when a read fails.
Result<std::string> file_sha256(std::filesystem::path const& path);

// Checks the file against a minisign signature (prehashed form only) under the key.
// Failures: "key: {error}", "signature: {error}" (undecodable, another key's or a
// legacy signature), "{path}: {error}", or "the signature doesn't match the project's
// key". The key text is trimmed first; the signature text is taken as it stands.
Result<void> verify_file_signature(std::string_view key_text, std::string_view signature_text,
                                   std::filesystem::path const& path);

}  // namespace varneth::mod_package::download_checks
