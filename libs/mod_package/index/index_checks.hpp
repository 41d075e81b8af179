// The rules one entry of Varneth's mod index must meet before it is offered: the form
// of identifiers, addresses, digests, file names and sizes, and keys and signatures
// that decode and go together. Each check stops at its first failing rule and gives
// its message; nothing here touches the disk or the network. Verifying a downloaded
// file against a key is the file verification's business.
// Thread rule: pure functions.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "mod_package/index/index.hpp"

namespace varneth::mod_package::index {

// 1 to 64 characters of [a-z0-9_].
bool is_valid_project_id(std::string_view id);

// "{address} is not an https:// address" (quoted) unless the text is longer than
// "https://", begins with it and holds no Unicode white space.
Result<void> check_address(std::string_view address);

// "{digest} is not a lowercase hex SHA-256" (quoted) unless 64 of [0-9a-f].
Result<void> check_sha256_text(std::string_view digest);

// The project's own rules: id, name and licence, addresses, screenshots, key.
Result<void> check_project(Project const& project);

// One version's rules: native binaries, then the version's file. `local_source` lets
// file addresses begin with "file:///" (an index read from a local file).
Result<void> check_version(Project const& project, Version const& version, bool local_source);

// A withdrawal's digest, when it names one.
Result<void> check_withdrawal(Revoked const& withdrawal);

// "{id}: {message}" and "{id} {version}: {message}", the prefixes of refusals.
std::string refusal_text(std::string_view id, std::string_view message);
std::string version_refusal_text(std::string_view id, std::string_view version, std::string_view message);

}  // namespace varneth::mod_package::index
