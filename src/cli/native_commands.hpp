// The commands around native mods and unsigned game builds: `import-build` installs a
// game program the user has as its own version and selects it, `native-lock` writes one
// mod project's registry-only Cargo.lock without running its code, `developer-install`
// installs a build packaged from a local checkout, `native-build` compiles an
// instance's native mods (or copies a project's catalogs, or prints its internals). The unsigned builds need
// --trust-unsigned before anything is read.
// Thread rule: the main thread.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"

namespace varneth::cli {

RunResult run_import_build(Command const& command, bool json);
RunResult run_native_lock(Command const& command, bool json);
RunResult run_developer_install(Command const& command, bool json);
// Has no JSON form: the global --json is not consulted.
RunResult run_native_build(Command const& command, bool json);

}  // namespace varneth::cli
