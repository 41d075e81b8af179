// Putting a jar (or any file the port takes in) in place so that a half-written or
// wrong file never carries its final name: the bytes go into a temporary file beside
// the destination (".varneth-download-{pid}-{sequence}.part"), at most 512 MiB, hashed
// on the way, compared with the expected digest, flushed to disk and only then named.
// On any failure the temporary file is removed.
// Thread rule: any thread; calls share only an atomic counter of temporary names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/result.hpp"

namespace varneth::port_pack {

inline constexpr std::uint64_t k_checked_file_cap = 512ull << 20;

// What happens to a file already at the destination.
enum class Placement {
    // The new file takes its place in one rename.
    Replace,
    // The new file is placed only where nothing is; otherwise the system's "File exists".
    Keep,
};

// One file being written. Failures are the message alone: "jar exceeds 512 MiB",
// "{digest} {computed}, the pack says {expected}" or the system's error text.
class CheckedFile {
public:
    // Creates the temporary file beside `destination`. More than `cap` bytes is
    // "jar exceeds {cap in MiB} MiB"; only tests ask for less than 512 MiB.
    static Result<CheckedFile> begin(std::filesystem::path destination, base::DigestKind digest,
                                     std::uint64_t cap = k_checked_file_cap);

    CheckedFile(CheckedFile&& other) noexcept;
    CheckedFile& operator=(CheckedFile&&) = delete;
    // Removes the temporary file when the file was never finished.
    ~CheckedFile();

    Result<void> append(std::string_view piece);
    // Compares the digest (without regard to case) when one is expected, flushes the
    // file and gives it its final name.
    Result<void> finish(std::optional<std::string_view> expected, Placement placement);
    // For a file whose place depends on its own content: flushes the file and gives it
    // the name `place` makes of its digest (in lower-case hexadecimal), on the same
    // file system as the destination `begin` was given.
    Result<std::filesystem::path> finish_by_digest(
        std::function<Result<std::filesystem::path>(std::string const& digest)> const& place, Placement placement);

private:
    Result<void> place(Placement placement);

    CheckedFile(std::filesystem::path destination, std::filesystem::path temporary, base::UniqueFd fd,
                base::DigestKind digest, std::uint64_t cap);

    std::filesystem::path m_destination;
    std::filesystem::path m_temporary;
    base::UniqueFd m_fd;
    base::DigestKind m_digest;
    std::unique_ptr<base::Hasher> m_hasher;
    std::uint64_t m_cap;
    std::uint64_t m_written = 0;
};

// The digest of a file read in pieces, so a jar is never held whole: "jar exceeds
// 512 MiB" past the cap, the system's error text when it can't be read.
Result<std::string> digest_file_capped(base::DigestKind kind, std::filesystem::path const& path);

}  // namespace varneth::port_pack
