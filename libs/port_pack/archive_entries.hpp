// Reading entries of an opened archive from outside (a pack, a jar, a data pack)
// under caps: an entry that would unpack to more than its caller allows is refused
// with one error that callers can tell apart from a damaged entry, whatever size the
// archive declares for it.
// Thread rule: an open archive belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "archives/zip_archive.hpp"
#include "base/result.hpp"

namespace varneth::port_pack {

inline constexpr std::uint64_t k_json_entry_cap = 16ull << 20;
inline constexpr std::uint64_t k_jar_cap = 512ull << 20;

struct EntryError {
    enum class Kind {
        // No entry of that name.
        NotFound,
        // The entry's bytes are not what they should be: over the cap, not UTF-8.
        InvalidData,
        // The archive reader could not read the entry.
        Other,
    };
    Kind kind = Kind::Other;
    std::string text;
};

// "an entry unpacks to more than {limit}: refused", the limit written "{n} bytes"
// below 1 MiB and "{n} MiB" (rounded down) from there on.
EntryError entry_size_refusal(std::uint64_t limit);
bool is_entry_size_refusal(EntryError const& error);

// The entry's bytes, at most the smaller of `cap` and `budget`; the budget shrinks by
// what was read. Over the limit, declared or unpacked, is the size refusal.
Result<std::string, EntryError> read_entry_capped(archives::ZipArchive const& archive, std::size_t index,
                                                  std::uint64_t cap, std::uint64_t& budget);
// The same, and the bytes must be UTF-8.
Result<std::string, EntryError> read_entry_text_capped(archives::ZipArchive const& archive, std::size_t index,
                                                       std::uint64_t cap, std::uint64_t& budget);

// The JSON entry of exactly that name into `value`, at most 16 MiB, leading U+FEFF
// marks skipped: false when there is no such entry, "{name}: {error}" when it can't be
// read or parsed.
Result<bool> read_archive_json(archives::ZipArchive const& archive, std::string_view name,
                               nlohmann::ordered_json& value);

}  // namespace varneth::port_pack
