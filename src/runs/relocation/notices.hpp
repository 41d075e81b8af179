// The two notices a launcher shows after a data move: the move's child hands its outcome
// over in VARNETH_RELOCATION_ERROR, VARNETH_RELOCATION_BACKUP and VARNETH_RELOCATION_KEPT
// when it starts the launcher again. The window reads them once, when it is built.
// Thread rule: any thread; the environment must not change meanwhile.
#pragma once

#include <optional>
#include <string>

namespace varneth::relocation {

// The variable's value, nothing when unset or empty; invalid UTF-8 becomes U+FFFD.
std::optional<std::string> env_text(char const* name);

// "Could not open the data folder: {error}" for a stored data-location problem, else
// "Data move failed: {error}" after a failed move, else nothing.
std::optional<std::string> relocation_failure_notice();

// "Data moved. Old folders still use disk space: {paths}. …" after a successful move,
// followed by the kept-folders sentence when there is one; else nothing.
std::optional<std::string> relocation_success_notice();

}  // namespace varneth::relocation
