// Installing a compiled native build: a copy of its base version, the built program,
// the mods' libraries, its native-mods.json record and a copy of each mod, assembled
// under a hidden name beside the final folder and moved there only when whole. An
// older build of the same name is moved aside first and removed only once the new one
// is in place and marked `.installed`; any failure before that puts it back, and a
// build cancelled before the move leaves the old one as it was.
// Thread rule: the build's worker thread, inside the build lock.
#pragma once

#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"
#include "content/native_prebuilt/compile_route.hpp"

namespace varneth::native_projects {

// `record` is written as the build's native-mods.json, with "libraries" set to the
// records of the libraries installed (read from their identity files); `mods` in build
// order by `order`. A client build lands among the versions, a server build in
// native/server-builds.
Result<void> install_native_build(std::string const& base, std::string const& build_id, bool server,
                                  native_prebuilt::PrebuiltBuild const& built, nlohmann::ordered_json record,
                                  std::span<native_prebuilt::PrebuiltMod const> mods, std::span<std::size_t const> order);

}  // namespace varneth::native_projects
