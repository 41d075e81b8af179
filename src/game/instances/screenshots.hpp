// The screenshots of an instance, as its screenshots list shows them: one folder entry
// read as a `Screenshot`, or left out without a word.
// Thread rule: any thread; reads the file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace varneth::instances {

struct Screenshot {
    std::filesystem::path path;
    std::string name;
    // Since the Unix epoch; both zero when the system gives no time.
    std::int64_t modified_seconds = 0;
    std::uint32_t modified_nanoseconds = 0;
    std::uint64_t size = 0;

    bool operator==(Screenshot const&) const = default;
};

// A regular file ending in .png, .jpg or .jpeg (any letter case).
std::optional<Screenshot> screenshot_entry(std::filesystem::directory_entry const& entry);

}  // namespace varneth::instances
