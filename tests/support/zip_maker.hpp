// Writes small ZIP archives for tests, entry by entry in the order given, with names
// stored byte for byte. Failures throw, which fails the test that asked.
// Thread rule: any thread.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace varneth::testing {

void make_zip(std::filesystem::path const& path,
              std::vector<std::pair<std::string, std::string>> const& entries);

}  // namespace varneth::testing
