// Downloads that land a jar (or a pack) only whole and checked: the body of an allowed
// HTTPS address, got through the caller's Fetch, streams through a CheckedFile beside
// the destination, at most 512 MiB, its digest compared before the file takes its name.
// Thread rule: any thread; blocks for the whole transfer.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "port_pack/checked_write.hpp"
#include "content/port/downloads/fetch.hpp"

namespace varneth::port::downloads {

// The body of `url` at `destination`, matching `sha1` when one is given. Failures:
// the fetch's text unchanged (a refused host, a redirect problem, a transport
// failure), "{url}: not found" for a 404, "{url}: {reason}" for everything else.
Result<void> download_checked(std::string_view url, std::optional<std::string_view> sha1,
                              std::filesystem::path const& destination, port_pack::Placement placement,
                              std::span<std::string const> allowed_hosts, Fetch const& fetch);

// A jar from the Modrinth file host (`modrinth_files_host`, the only host allowed)
// matching its SHA-512, replacing the destination: "Modrinth jar not found" for a 404,
// the reason alone otherwise.
Result<void> download_modrinth_jar(std::string_view url, std::string_view sha512,
                                   std::filesystem::path const& destination, std::string const& modrinth_files_host,
                                   Fetch const& fetch);

}  // namespace varneth::port::downloads
