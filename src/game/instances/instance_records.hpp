// The records of `instances.json`: the whole file (`Store`), one instance each, its
// launch options and its Minecraft: Java Edition part, read from JSON and written
// back. One reader and one writer serve every caller, so the file means the same to
// the window, the command line and the launch code.
//
// Reading is strict where a wrong value would be acted on (types, widths, a known key
// given twice, icon and loader kinds), with the place of the value in the refusal, and
// lenient for `channel` and `native_profile`: an odd word there reads as absent, so one
// odd value never makes the whole file unreadable. An id given twice in `instances`
// keeps the later entry.
// Writing leaves out every value at its default, so a file read and written back
// carries the same values.
// Thread rule: plain values and pure functions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"

namespace varneth::instances {

enum class Channel { Stable, Nightly };

// A compile profile for native mods; `optimized` is the only one.
enum class Profile { Optimized };

struct InstanceIcon {
    enum class Kind { Texture, Colour };
    Kind kind = Kind::Texture;
    // A block or item name, or a colour such as "#3fa7d6"; taken as given.
    std::string value;

    bool operator==(InstanceIcon const&) const = default;
};

enum class LoaderKind { Fabric, Quilt, Forge, Neoforge };

struct Loader {
    LoaderKind kind = LoaderKind::Fabric;
    std::string version;

    bool operator==(Loader const&) const = default;
};

// The most memory a Java game may use, in MiB, while its instance sets none.
inline constexpr std::uint32_t k_default_java_memory_mb = 4096;

struct JavaGame {
    std::string minecraft;
    std::optional<std::filesystem::path> home{};
    // None: `k_default_java_memory_mb`.
    std::optional<std::uint32_t> memory_mb{};
    std::string jvm_args{};
    std::optional<Loader> loader{};
    // Width, then height.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> window{};

    bool operator==(JavaGame const&) const = default;
};

struct Launch {
    std::string pre_launch{};
    std::string wrapper{};
    std::string post_exit{};
    std::map<std::string, std::string> env{};
    bool gamemode = false;
    bool mangohud = false;
    bool dedicated_gpu = false;

    bool operator==(Launch const&) const = default;
};

// True for the record with empty texts, no environment and every switch off: nothing
// to apply before a start, and nothing the instance file writes.
inline bool launch_is_default(Launch const& launch) {
    return launch == Launch{};
}

struct InstanceRecord {
    std::optional<std::string> name;
    std::optional<InstanceIcon> icon;
    std::optional<std::string> group;
    std::optional<std::string> version;
    std::optional<Channel> channel;
    std::optional<Profile> native_profile;
    std::uint64_t played_secs = 0;
    std::optional<std::uint64_t> last_played;
    Launch launch;
    std::optional<JavaGame> java;
    std::optional<JavaGame> java_kept;

    bool operator==(InstanceRecord const&) const = default;
};

struct Store {
    // By id, in the ids' byte order.
    std::map<std::string, InstanceRecord> instances;

    bool operator==(Store const&) const = default;
};

// The whole text of `instances.json`; the failure is the JSON reader's sentence with
// its line and column where the text itself is at fault.
Result<Store> read_store(std::string_view text);

// Pretty JSON, two-space indent, no final line feed. Fails only for a Java home that
// is not valid UTF-8: "path contains invalid UTF-8 characters".
Result<std::string> write_store(Store const& store);

}  // namespace varneth::instances
