/*
 * Unpacks single archive entries into memory under two limits: a cap for the entry and a budget
 * that the caller carries from one read to the next. The capped read is the base. The text read
 * adds a UTF-8 check to it, and the JSON read finds an entry by name, reads it as text and parses
 * the result. A read that passes its limit ends in one refusal, which is built here and recognised
 * again by its wording.
 */
#include "port_pack/archive_entries.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "base/text.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::port_pack {

namespace {

constexpr std::uint64_t k_mebibyte = 1ull << 20;

}  // namespace

EntryError entry_size_refusal(std::uint64_t limit) {
    auto amount = limit < k_mebibyte ? fmt::format("{} bytes", limit) : fmt::format("{} MiB", limit / k_mebibyte);
    return {EntryError::Kind::InvalidData, fmt::format("an entry unpacks to more than {}: refused", amount)};
}

// The kind alone is not enough, as text that fails the UTF-8 check is InvalidData too. The phrase
// searched for must stay the same as the one entry_size_refusal writes.
bool is_entry_size_refusal(EntryError const& error) {
    return error.kind == EntryError::Kind::InvalidData &&
           error.text.find("unpacks to more than") != std::string::npos;
}

Result<std::string, EntryError> read_entry_capped(archives::ZipArchive const& archive, std::size_t index,
                                                  std::uint64_t cap, std::uint64_t& budget) {
    // The refusal below names this smaller number: with a cap of 100 and 2 bytes of budget left it
    // says "2 bytes".
    auto limit = std::min(cap, budget);
    // Read in pieces to the end, so the archive reader tests the entry's checksum; an
    // entry that inflates past what it declares is taken for the bomb it is, whatever
    // its declared size.
    std::string bytes;
    auto read = archive.stream(index, limit, [&](std::string_view piece) -> Result<void> {
        bytes.append(piece);
        return {};
    });
    // What was unpacked is spent, whether or not the entry is then refused.
    budget -= std::min<std::uint64_t>(budget, bytes.size());
    if (!read) {
        auto kind = read.error().kind;
        if (kind == archives::EntryFailure::OverLimit || kind == archives::EntryFailure::OverDeclared) {
            return tl::unexpected(entry_size_refusal(limit));
        }
        // Failures other than the two size ones keep the archive reader's own message, and their
        // kind keeps them from passing as a size refusal.
        return tl::unexpected(EntryError{EntryError::Kind::Other, read.error().message});
    }
    return bytes;
}

Result<std::string, EntryError> read_entry_text_capped(archives::ZipArchive const& archive, std::size_t index,
                                                       std::uint64_t cap, std::uint64_t& budget) {
    auto bytes = TRY(read_entry_capped(archive, index, cap, budget));
    if (!base::is_valid_utf8(bytes)) {
        return tl::unexpected(EntryError{EntryError::Kind::InvalidData, "stream did not contain valid UTF-8"});
    }
    return bytes;
}

Result<bool> read_archive_json(archives::ZipArchive const& archive, std::string_view name,
                               nlohmann::ordered_json& value) {
    auto index = archive.find(name);
    if (!index) {
        return false;
    }
    // This budget lives for one read and equals the cap, so JSON entries don't draw on a budget of
    // the caller.
    std::uint64_t budget = k_json_entry_cap;
    auto text = read_entry_text_capped(archive, *index, k_json_entry_cap, budget);
    if (!text) {
        return fail("{}: {}", name, text.error().text);
    }
    auto parsed = base::parse_json(skip_byte_order_marks(*text), {.duplicate_keys = base::DuplicateKeys::LastWins});
    if (!parsed) {
        return fail("{}: {}", name, parsed.error());
    }
    // Assigned last, so a missing, unreadable or malformed entry leaves the caller's value as it
    // was.
    value = std::move(*parsed);
    return true;
}

}  // namespace varneth::port_pack
