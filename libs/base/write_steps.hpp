// The steps of a whole-file write for writers that order several of them themselves
// (a file kept under a second name while the new one takes its place), the names of
// `write_file_atomic`'s own temporaries, and the test seam over the system calls of
// both. The calls themselves live beside `write_file_atomic` in files.cpp.
// Thread rule: any thread; the seam is one process-wide setting for tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/files.hpp"
#include "base/result.hpp"

namespace varneth::base {

// Renames `from` to `to` (rename(2)), replacing a file that stands at `to` in one step;
// "{to}: {error}", or the reason alone.
Result<void> rename_file(fs::path const& from, fs::path const& to, FailureText text = FailureText::Whole);

// Renames `from` to `to` only while nothing stands at `to` (renameat2 with
// RENAME_NOREPLACE), so the name is taken in the same step that checks it is free: a
// folder moved into place this way never lands on, or inside, another of that name.
// The errno value on failure (EEXIST when the name is taken).
Result<void, int> rename_no_replace(fs::path const& from, fs::path const& to);

// The name `write_file_atomic` gives the temporary of a file called `file_name`:
// "<file_name>.<pid>.<sequence>.tmp", the sequence new for each call, so no two writes
// of one process, nor of two, share a temporary. A writer that builds its file another
// way (an archive library writing to a path) takes its temporary's name from here too.
std::string atomic_write_temporary_name(std::string_view file_name);

// Whether `name` is one of the temporaries `write_file_atomic` names itself for the file
// `file_name` ("<file_name>.<pid>.<sequence>.tmp"), with the process number it carries.
TemporaryName atomic_write_temporary(std::string_view file_name, std::string_view name);

// A test seam over the system calls by which `write_file_atomic`, `rename_file` and
// `rename_no_replace` change the disk. When set, it runs before each of them ("create", "write", "sync",
// "close", "rename", "sync folder") with the path the call works on; a non-zero answer
// makes that call fail with the answer as its errno value, as a full disk would, and
// the hook may end the process there, as a kill would. Production code never sets it.
using FileStepHook = int (*)(std::string_view step, fs::path const& path);
void set_file_step_hook(FileStepHook hook);

}  // namespace varneth::base
