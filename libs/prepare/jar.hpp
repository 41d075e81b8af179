// Jars (ZIP archives) of the game, opened once and read from many threads. A `Jar` is
// a cheap handle: its copies share the entry index, and each reading thread borrows an
// archive of its own from the handle's pool, since one libzip archive keeps a single
// read position and must not be read by two threads at once.
// Failures: "{path}: {error}" for the jar, "{entry}: {error}" for an entry.
// Thread rule: any thread, through any copy of the handle.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "prepare/pyjson.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

namespace detail {
struct JarState;
}

class Jar {
public:
    // The uncompressed size the archive records for entry `index` of `jar_entry_names`.
    std::uint64_t entry_size(std::size_t index) const;

private:
    friend Result<Jar> open_jar(fs::path const& path);
    friend std::vector<std::string> const& jar_entry_names(Jar const& jar);
    friend Result<std::string> read_jar_entry(Jar const& jar, std::string_view name);
    friend Result<std::string> read_jar_entry_at(Jar const& jar, std::size_t index);
    friend Result<void> extract_jar_entry(Jar const& jar, std::string_view name, fs::path const& destination);
    explicit Jar(std::shared_ptr<detail::JarState> state) : m_state(std::move(state)) {}
    std::shared_ptr<detail::JarState> m_state;
};

Result<Jar> open_jar(fs::path const& path);
// Every entry name, in central-directory order.
std::vector<std::string> const& jar_entry_names(Jar const& jar);
// The whole uncompressed entry named exactly `name`.
Result<std::string> read_jar_entry(Jar const& jar, std::string_view name);
// The whole uncompressed entry `index` of `jar_entry_names` (names may repeat).
Result<std::string> read_jar_entry_at(Jar const& jar, std::size_t index);
// `read_jar_entry`, then the bytes must be UTF-8.
Result<std::string> read_jar_text(Jar const& jar, std::string_view name);
// The ".json" entries below `prefix` (ending in "/"), in byte order of their names, as
// an Object from "minecraft:{name without prefix and .json}" to the entry's text.
Result<pyjson::Value> jar_json_resources(Jar const& jar, std::string_view prefix);
// Writes the entry to `destination` unless a file there already has the entry's size
// and CRC-32 (compared in 16 KiB pieces); makes the parent folder.
Result<void> extract_jar_entry(Jar const& jar, std::string_view name, fs::path const& destination);

}  // namespace varneth::prepare
