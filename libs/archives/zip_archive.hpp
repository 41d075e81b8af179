// Read access to ZIP archives, over libzip, with entry names taken as text: as UTF-8
// when their bytes are valid UTF-8, else decoded from code page 437, the format's
// legacy encoding. `list_archive_entries` also refuses an archive that holds a name
// that could escape the folder it is unpacked into.
// Thread rule: an open archive belongs to one thread at a time (libzip keeps a read
// position per archive); share it across threads only with a lock around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archives/zip_records.hpp"
#include "base/result.hpp"

struct zip;

namespace varneth::archives {

// Bytes an archive is read from when it is neither a file by path nor a whole buffer:
// a source of fixed length that gives bytes by position, such as a file already
// checked through its descriptor. The archive keeps the source for its whole life.
class ZipSource {
public:
    virtual ~ZipSource() = default;
    virtual std::uint64_t length() const = 0;
    // Up to `out.size()` bytes at `position` (below `length`), at least one; the
    // source's own sentence when they can't be read.
    virtual Result<std::size_t> read_at(std::uint64_t position, std::span<char> out) = 0;
};

// How unpacking an entry failed, for callers whose sentences tell these apart.
enum class EntryFailure {
    // The archive declares more than the caller takes; nothing was read.
    OverLimit,
    // The entry inflated past the size the archive declares for it.
    OverDeclared,
    // The archive reader could not read it (damaged data, a wrong checksum).
    Read,
    // The sink refused a piece (a full disk, say).
    Sink,
};

struct EntryError {
    EntryFailure kind = EntryFailure::Read;
    std::string message;
};

// Takes the pieces of an entry as they are unpacked.
using EntrySink = std::function<Result<void>(std::string_view piece)>;

class ZipArchive {
public:
    // "{path}: {system error}" when the file cannot be opened, else libzip's message
    // when it is no readable ZIP archive.
    static Result<std::shared_ptr<ZipArchive>> open(std::filesystem::path const& path);
    // An archive held in memory (one read out of another archive); libzip's message
    // when the bytes are no readable ZIP archive.
    static Result<std::shared_ptr<ZipArchive>> open_bytes(std::string bytes);
    // An archive read through a source; libzip's message, or the source's, when it is
    // no readable ZIP archive.
    static Result<std::shared_ptr<ZipArchive>> open_source(std::shared_ptr<ZipSource> source);

    ~ZipArchive();
    ZipArchive(ZipArchive const&) = delete;
    ZipArchive& operator=(ZipArchive const&) = delete;

    // The entries in central-directory order.
    std::size_t size() const { return m_names.size(); }
    std::string const& name(std::size_t index) const { return m_names.at(index); }
    std::vector<std::string> const& names() const { return m_names; }

    // The first entry whose name is exactly `name`.
    std::optional<std::size_t> find(std::string_view name) const;

    // The size the archive declares for the entry's uncompressed bytes.
    std::uint64_t declared_size(std::size_t index) const;

    // The size the archive declares for the entry's bytes as they are stored (packed).
    std::uint64_t packed_size(std::size_t index) const;

    // The CRC-32 the archive records for the entry's uncompressed bytes; nothing when it
    // records none.
    std::optional<std::uint32_t> declared_crc32(std::size_t index) const;

    // The entry's Unix mode: 0 when the archive records no attributes; for an entry
    // made on DOS 0o40775 for a folder, else 0o100664 without write bits when read-only;
    // otherwise the upper half of the external attributes, without the set-id and
    // sticky bits.
    std::uint32_t unix_mode(std::size_t index) const;

    // The entry's first `limit` bytes at most; libzip's message on failure. Callers
    // that must tell an entry that lies about its size read one byte past their cap
    // (whose own sentences they give), or `stream` it.
    Result<std::string> read(std::size_t index, std::size_t limit) const;

    // Unpacks the entry piece by piece (64 KiB at a time) into `sink`, so no entry is
    // ever held whole, and gives the bytes unpacked. An entry the archive declares
    // larger than `limit` is refused before a byte is read ("{name} is larger than
    // {limit}", the limit in MiB when it is whole MiB and in bytes otherwise, which
    // callers may word their own way); one that inflates
    // past its declared size is stopped there, never cut short and passed on:
    // `larger_than_declared_text`. Reading to the end makes libzip check the CRC.
    Result<std::uint64_t, EntryError> stream(std::size_t index, std::uint64_t limit, EntrySink const& sink) const;

    // `stream` into the open file `fd`; a write failure is "{shown}: {system error}".
    Result<std::uint64_t, EntryError> copy_to(std::size_t index, std::uint64_t limit, int fd,
                                              std::filesystem::path const& shown) const;

    // Reads the entry's local header and holds it against its central directory record:
    // the header's signature, its name byte for byte, its compression method and, unless
    // the entry leaves them to a data descriptor, its CRC-32 and sizes. libzip goes by
    // the central directory alone, while a reader that walks the local headers (a
    // streaming unpacker, the game's own) would find other files than the ones checked.
    // Failures read "invalid Zip archive: {name}: {what differs}", the name quoted.
    // The central directory is read once, on the first call.
    Result<void> check_local_header(std::size_t index) const;

    // What the central directory records of one entry, as `check_local_header` reads it:
    // its header, with the sizes and offset a ZIP64 extra field holds, and its name.
    struct CentralRecord : CentralHeader {
        std::string raw_name;
    };

private:
    ZipArchive(::zip* archive, std::vector<std::string> names);

    ::zip* m_archive;
    std::vector<std::string> m_names;
    // The archive's bytes: the source of an archive opened through one (from memory,
    // too), which libzip reads through a callback; for a file opened by path, a
    // descriptor of its own on the same file, which only the header checks read.
    std::shared_ptr<ZipSource> m_source;
    // The central directory as `check_local_header` read it; empty until then.
    mutable std::vector<CentralRecord> m_central;
};

// A name's bytes as text: UTF-8 as it stands, anything else decoded from code page 437.
std::string zip_name_text(std::string_view raw);

struct ArchiveEntries {
    std::shared_ptr<ZipArchive> archive;
    // Every entry name in archive order, folder entries included.
    std::vector<std::string> names;
};

// "{entry} is larger than the archive says: the pack is damaged or hostile".
std::string larger_than_declared_text(std::string_view entry);

// The indices of every entry, in archive order.
std::vector<std::size_t> every_entry(ZipArchive const& archive);

// The sum of the sizes the archive declares for the entries at `indices`.
std::uint64_t declared_total(ZipArchive const& archive, std::span<std::size_t const> indices);

// What is left free on the disk after an unpack: enough for the system, the game's
// saves and the logs to go on writing. A disk filled to its last byte breaks far more
// than the import.
inline constexpr std::uint64_t k_unpack_free_margin = std::uint64_t{512} << 20;

// Succeeds when the file system holding `folder` has `bytes` free for this process and
// `k_unpack_free_margin` more; else "{folder} has {free} MiB free, and the archive
// unpacks to {bytes} MiB: make room first." when it has less than `bytes`, "{folder}
// has {free} MiB free, and the archive unpacks to {bytes} MiB, which would leave less
// than 512 MiB: make room first." when only the margin is short (MiB rounded up), or
// "{folder}: {system error}" when it can't be asked. A folder under a staging name
// (`base/staging.hpp`) is named by the folder it is staged in.
Result<void> check_unpack_room(std::filesystem::path const& folder, std::uint64_t bytes);

// The kinds of archive from users that are unpacked, each with the most it may hold.
enum class UnpackKind {
    // A modpack (.mrpack, a CurseForge or Prism export, a Varneth modpack): mods,
    // configs and overrides.
    Modpack,
    // A whole instance (or a shared world) with its saves.
    Instance,
    // A mod package (.vmod), its files read whole.
    ModPackage,
    // A shader pack (.vshader), its files read whole.
    ShaderPack,
};

// The caps, well past anything real: the largest modpacks unpack to a few GiB; an
// instance carries worlds, which grow with years of play to tens of GiB; a mod package
// or a shader pack is held in memory, and real ones are tens of MiB.
inline constexpr std::uint64_t k_modpack_unpack_cap = std::uint64_t{16} << 30;
inline constexpr std::uint64_t k_instance_unpack_cap = std::uint64_t{64} << 30;
inline constexpr std::uint64_t k_mod_package_unpack_cap = std::uint64_t{1} << 30;
inline constexpr std::uint64_t k_shader_pack_unpack_cap = std::uint64_t{256} << 20;

// The most an archive's entries may expand over their packed size. Real files stay
// well under 100:1 (text and JSON near 10:1, textures and worlds, already compressed,
// near 1:1); Deflate's own limit is about 1032:1, which runs of zeros reach, and which
// is what a zip bomb is made of.
inline constexpr std::uint64_t k_unpack_ratio_cap = 200;
// Below this an entry (or a whole archive) is not judged by its ratio: it cannot fill
// a disk, and a small file of repeated bytes may well pass the ratio honestly.
inline constexpr std::uint64_t k_unpack_ratio_floor = std::uint64_t{16} << 20;

// What unpacking the archive's `entries` is about to do.
struct UnpackPlan {
    UnpackKind kind = UnpackKind::Modpack;
    // The archive as the user knows it, for the sentences (its file name).
    std::string shown;
    // Where the entries are written; nothing when they are read into memory.
    std::optional<std::filesystem::path> folder{};
    // What else the same import writes there (files it downloads), counted against the
    // disk alone.
    std::uint64_t also_written = 0;
};

// The one rule every reader of an archive from a user holds its unpack to, judged by
// what the archive declares before a byte is written or read:
// - the entries together, once at least `k_unpack_ratio_floor`, expanding more than
//   `k_unpack_ratio_cap` times over their packed size: "{shown} unpacks to {size} from
//   {packed}: not imported.";
// - one entry the same: "{entry} unpacks to {size} from {packed}: not imported.";
// - the entries together past the kind's cap: "{shown} unpacks to {size}, past the
//   {cap} a {kind} may hold: not imported.";
// - then `check_unpack_room` for the folder, when there is one.
// Sizes read "4.0 GiB", "1.5 MiB" or "12 KiB". The unpacking itself still holds each
// entry to its declared size, so an archive that lies inflates no further.
Result<void> check_unpack(ZipArchive const& archive, std::span<std::size_t const> entries, UnpackPlan const& plan);

// Opens the archive and refuses it with "{name} is not a plain path" (the name quoted
// and escaped) when a name begins with "/", has a ".." part or holds a backslash.
Result<ArchiveEntries> list_archive_entries(std::filesystem::path const& path);

// Whether the file at `path` is a regular file (not a link) of `size` bytes whose
// CRC-32 is `crc`: an entry already unpacked there need not be written again. A
// missing file is no; a file that can't be read is "{path}: {error}".
Result<bool> file_has_size_and_crc32(std::filesystem::path const& path, std::uint64_t size, std::uint32_t crc);

// At least one byte (at most `want`) of the open file at `position`, for the readers of
// an archive whose length was learnt before: the end of the file is "i/o error: failed
// to fill whole buffer", a read error "i/o error: {system error}".
Result<std::size_t> read_file_at(int fd, char* out, std::uint64_t want, std::uint64_t position);

}  // namespace varneth::archives
