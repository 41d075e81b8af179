// The native mods an instance asks for: the ".vmod" packages of its
// `varneth-native-mods` folder, those in the old native format left out with a warning,
// and the turned-on ones copied out, one folder per mod id, into a staging folder of
// the native folder where the build or the planning reads them. The instance's own
// folder is only read.
// Thread rule: the native build's thread; the staging folder is emptied and refilled by
// one holder of its lock (the build lock, or the planning's lock) at a time.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.hpp"

namespace varneth::native_mods {

// The instance's packages (extension exactly "vmod"), sorted by path; none for a
// missing folder.
std::vector<std::filesystem::path> list_native_packages(std::filesystem::path const& instance);

// One build-log warning for each package in the old native format.
void leave_out_old_native_mods(std::filesystem::path const& instance);

// Empties `staging` and writes every turned-on package's files into
// `{staging}/{mod id}/`. "No native mod is turned on in {folder}: install one from the
// Mods page first." when none is; a turned-on package still using [[inject]] is refused.
Result<std::filesystem::path> gather_instance_native_mods(std::filesystem::path const& instance,
                                                          std::filesystem::path const& staging);

// native/installed.incoming, which a build gathers into; native/installed.checked,
// which the planning gathers into.
std::filesystem::path installed_incoming_folder();
std::filesystem::path installed_checked_folder();

// `gather_instance_native_mods` into installed.incoming.
Result<std::filesystem::path> stage_instance_native_mods(std::filesystem::path const& instance);

}  // namespace varneth::native_mods
