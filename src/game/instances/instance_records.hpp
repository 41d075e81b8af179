// The records of `instances.json`: the whole file (`Store`), one instance each, its
// launch options and its Minecraft: Java Edition part, read from JSON and written
// back. One reader and one writer serve every caller, so the file means the same to
// the window, the command line and the launch code; a change of one record may read
// and write the text the writer wrote instead (`StoreText`), taking only such a text.
//
// Reading is strict where a wrong value would be acted on (types, widths, a known key
// given twice, icon and loader kinds), with the place of the value in the refusal, and
// lenient for `channel` and `native_profile`: an odd word there reads as absent, so one
// odd value never makes the whole file unreadable. An id given twice in `instances`
// keeps the later entry.
// Writing leaves out every value at its default, so a file read and written back
// carries the same values.
// Thread rule: plain values and pure functions, but for a `StoreText`, one thread at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A store's text as `write_store` writes it, read for a change of one record without a
// record of every entry: only where each entry stands is kept, and a look-up reads the
// entry it needs. The change is the text with that one record put in, what
// `write_store` writes for the store with it set, with no other entry read or written
// again. Thread rule: one thread at a time (a look-up keeps what it decoded).
class StoreText {
public:
    // An entry's id and the name its record holds, as views that last as long as the store.
    struct Entry {
        std::string_view id;
        std::optional<std::string_view> name;
    };

    // Nothing for a text that is not exactly as `write_store` writes the store it holds
    // (a file written by hand or by another program, a record a reader would refuse),
    // which `read_store` then reads whole. `each` is shown every entry as it is read,
    // in the ids' order.
    static std::unique_ptr<StoreText> read(std::string text, std::function<void(Entry const&)> const& each = {});

    StoreText(StoreText const&) = delete;
    StoreText& operator=(StoreText const&) = delete;

    std::string const& text() const { return m_text; }
    std::optional<Entry> find(std::string_view id) const;

    // The text with `record` under `id` (in the place of the record there, or among the
    // others in the ids' order), in three parts to be written one after another. Fails
    // as `write_store` fails.
    struct Parts {
        std::string_view before;
        std::string entry;
        std::string_view after;
    };
    Result<Parts> with_record(std::string_view id, InstanceRecord const& record) const;

private:
    class Reader;
    explicit StoreText(std::string text) : m_text(std::move(text)) {}

    // The entry at `begin`, one of `m_begins`.
    Entry entry_at(std::size_t begin) const;
    // The first of `m_begins` whose id is not before `id`.
    std::size_t lower_bound(std::string_view id) const;
    // Just past the record of the entry at `m_begins[index]`.
    std::size_t entry_end(std::size_t index) const;

    std::string m_text;
    // Where each entry's id opens, in the text's order.
    std::vector<std::uint32_t> m_begins;
    // The ids and names written with escapes, decoded; the entries' views of them hold.
    mutable std::deque<std::string> m_decoded;
};

}  // namespace varneth::instances
