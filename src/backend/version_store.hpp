// The questions every command and launch asks of the installed versions that need the
// user's settings or translated texts: which installed version a name (or no name)
// means, and the sentences for a version that is missing.
// Thread rule: any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::backend {

// The named version when it is installed exactly ("{} is not installed." otherwise);
// without a name the default version (following Nightlies) of the installed list and
// the settings' selection, or `no_version_message` when nothing is installed.
Result<std::string> installed_version_or_hint(std::optional<std::string_view> name);

// "No version is installed yet." and "Run `varneth-launcher install latest` to get
// one.", each translated, joined by one space.
std::string no_version_message();

// "{version} is no longer on this computer." (translated)
std::string version_gone_message(std::string_view version);

// For a local developer build (directly, or the base of a native or imported build):
// "Local unsigned developer build · {commit} · {id}" (translated), the commit read from
// the build's `developer.json` ("Unknown commit" when it can't be). Nothing otherwise.
std::optional<std::string> developer_build_label(std::string_view tag);

}  // namespace varneth::backend
