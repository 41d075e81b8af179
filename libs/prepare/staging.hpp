// Copies of pinned files out of the user's game installation. A copy is staged beside
// its destination under a temporary name, its digest checked against the pin, and only
// then renamed into place, so a destination never holds anything but the pinned file.
// A staged copy that is never committed is removed when its record is dropped.
// Thread rule: any thread; concurrent stagings never share a temporary name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

enum class AlreadyRight { No, Yes };

class StagedFile {
public:
    StagedFile(fs::path destination, std::optional<fs::path> temporary)
        : m_destination(std::move(destination)), m_temporary(std::move(temporary)) {}
    StagedFile(StagedFile&& other) noexcept;
    StagedFile(StagedFile const&) = delete;
    StagedFile& operator=(StagedFile const&) = delete;
    ~StagedFile();

    fs::path const& destination() const { return m_destination; }
    // The staged copy; nothing when the destination already held the pinned file.
    std::optional<fs::path> const& temporary() const { return m_temporary; }

    // Renames the staged copy onto the destination; "{destination}: {error}".
    Result<fs::path> commit() &&;

private:
    void discard();
    fs::path m_destination;
    std::optional<fs::path> m_temporary;
};

// Stages `source` for `destination` when the destination does not already hold the
// file whose digest is `expected` ("sha1", or SHA-256 for any other algorithm name).
// "{source} is not the pinned file: expected {algorithm} {expected}, got {digest}".
Result<StagedFile> stage_file(fs::path const& source, fs::path const& destination, std::string_view expected,
                              std::string_view algorithm, AlreadyRight already_right = AlreadyRight::No);

// Makes `target` a copy-on-write clone of `source`.
std::error_code clone_file(fs::path const& source, fs::path const& target);
// Copies in 64 KiB pieces, hashing on the way; the copy's digest.
tl::expected<std::string, std::error_code> copy_hashing(fs::path const& source, fs::path const& target,
                                                        std::string_view algorithm);

}  // namespace varneth::prepare
