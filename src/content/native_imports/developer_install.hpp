// Local unsigned developer builds: a checkout of the game's source and the game
// program built from it, packaged by the checkout's own release packager and
// installed as the version "developer-{64 hex}", named by the digest of the package.
// The same package installed again is the same version.
// Guarantees: nothing is read or run without the user's consent, since the checkout's
// build code and the game run with the user's rights. The package is staged in a
// temporary folder of the versions folder, removed however the install ends, and
// renamed into place whole.
// Thread rule: the calling thread; `git` and the packager run one after another, and
// the launcher home's publication gate is held while the version is staged.
#pragma once

#include <filesystem>
#include <string>

#include "base/digest.hpp"
#include "base/result.hpp"

namespace varneth::native_imports {

// The commit a checkout stands on and its committed source, which a developer build
// is tied to.
struct DeveloperSnapshot {
    // What `git rev-parse HEAD` prints, trimmed.
    std::string commit;
    // A tar archive of the commit's tree, line endings as committed whatever the user's
    // git configuration says.
    std::string source;
};

// The snapshot of the checkout, taken with `git` from `PATH`. A tracked file changed
// since HEAD refuses ("The developer checkout has dirty tracked inputs. …"), since the
// build would match no commit; files never added are not looked at and not archived.
// Blocks for three `git` runs, one after the other.
Result<DeveloperSnapshot> snapshot_developer_checkout(std::filesystem::path const& checkout);

// Packages and installs the build; gives the version's id.
Result<std::string> install_developer_build(std::filesystem::path const& checkout,
                                            std::filesystem::path const& program, bool trust_unsigned);

// Feeds the folder's tree into `hasher`: entries sorted by name, each name with its
// length, files with "file", their length and content, folders with "directory", their
// entries and "end". Links and other kinds of entry are refused.
Result<void> hash_developer_package(std::filesystem::path const& folder, base::Hasher& hasher);

}  // namespace varneth::native_imports
