// Turns downloaded SDK assets into unpacked folders ("slices"): which assets a route
// needs, the check of a downloaded file against sdk.json (size, then SHA-256), and the
// unpack of its tar.xz into a staging folder beside the destination, moved into place
// in one rename under a lock file, so no reader ever sees a half-written slice.
// The tar reader is our own so that GNU long names and PAX records are seen and judged,
// never applied blindly; every path stays inside the folder; the XZ dictionary is
// capped at 64 MiB and the decompressed stream at the caller's limit.
// Thread rule: the caller's thread; the lock file keeps processes apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mod_package/native/sdk_index.hpp"

namespace varneth::mod_package::native {

inline constexpr std::uint64_t k_sdk_unpack_limit = 8ull << 30;

// The asset names a route needs for the target and side, in route order.
SdkResult<std::vector<std::string>> route_assets(SdkIndex const& index, std::string_view route, std::string_view target,
                                                 bool server);
SdkResult<SdkAsset> find_asset(SdkIndex const& index, std::string_view name);

// Checks the file at `archive` against the listed asset and unpacks it to `destination`
// (whose parent must exist), which must not exist yet.
SdkResult<void> sdk_unpack(SdkIndex const& index, std::string_view asset, std::filesystem::path const& archive,
                           std::filesystem::path const& destination, std::uint64_t limit = k_sdk_unpack_limit);

// Unpacks the open tar.xz `fd` (at offset 0) into `staging`.
SdkResult<void> unpack_tar_xz(std::string_view asset, int fd, std::filesystem::path const& staging, std::uint64_t limit);

// Leaves an empty regular `.installed` in the folder.
Result<void> mark_installed(std::filesystem::path const& folder);

}  // namespace varneth::mod_package::native
