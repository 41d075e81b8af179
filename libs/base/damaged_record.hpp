// A records file of the launcher's own that stands but does not read is never written
// over: it is set aside beside itself, the user told so in one sentence, and the writer
// that follows starts a new one. What was in it stays for the user to mend or take from.
// Thread rule: any thread; callers hold their record's lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::base {

// Renames `path` to "<name>.damaged-<UTC time>" beside it (never over another file)
// and prints on standard error "warning: {name} could not be read ({why}); it is kept
// as {kept name} and a new one is started." Fails, leaving the file where it is, with
// "{name} could not be read ({why}) and could not be set aside: {error}"; the caller
// must not write over it then.
Result<void> set_aside_damaged_record(std::filesystem::path const& path, std::string_view why);

// For a reader that finds its record damaged and reads it as empty, but holds no lock
// its writers wait for and so must not move it: prints on standard error, once per file
// and process, "warning: {path} could not be read ({why}); it stays where it is, and is
// kept beside itself as {name}.damaged-<time> before anything is saved over it."
void tell_damaged_record(std::filesystem::path const& path, std::string_view why);

// Why a record that stands at `path` still holds nothing, given the text read from it
// (nothing when no file was found there): "empty" for a file of white space alone, "a
// link to a missing file" for a link whose target is gone. Nothing when no record stands
// there or it holds text to read. Such a record reads as empty as a damaged one does,
// and is named and set aside as one is, so an install or an account list that went
// missing is never passed over without a word.
std::optional<std::string> blank_record_reason(std::filesystem::path const& path,
                                               std::optional<std::string> const& text);

}  // namespace varneth::base
