#include "game/versions/imported_builds.hpp"

// Constants only: the functions come through the loaded table.
#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cerrno>
#include <memory>
#include <nlohmann/json.hpp>

#include "game/versions/installed_versions.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/relative_path.hpp"
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"
#include "archives/archive_library.hpp"
#include "archives/zip_archive.hpp"
#include "archives/zip_intake.hpp"

namespace varneth::versions {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_imported_prefix = "imported-";

// An inner archive is read into memory whole. One bigger than the largest program and
// some room for the archive's own overhead could not hold a program this launcher
// accepts, and the cap keeps a small entry that unpacks to gigabytes from filling memory.
constexpr std::uint64_t k_inner_archive_limit = k_game_program_limit + (64ull << 20);

bool is_tar_name(std::string_view lower) {
    return lower.ends_with(".tar.gz") || lower.ends_with(".tgz");
}

std::string_view last_component(std::string_view name) {
    auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The program counts only under a name that stays inside the archive: a name with a
// root, a drive or a ".." never matches, whatever its last component.
bool is_enclosed_program(std::string_view entry) {
    bool drive = entry.size() >= 2 && entry[1] == ':' && (entry[0] | 0x20) >= 'a' && (entry[0] | 0x20) <= 'z';
    auto relative = base::RelativePath::parse(entry);
    return !drive && relative && last_component(relative->text()) == k_game_program_name;
}

// A link named like the program points at something else: it is never the program.
bool is_link(std::uint32_t unix_mode) {
    return (unix_mode & S_IFMT) == S_IFLNK;
}

std::string not_a_game(std::string_view file) {
    return i18n::tr_with("{file} is not a Varneth game for this computer.", {{"file", file}});
}

std::string holds_no_program(std::string_view file) {
    return i18n::tr_with("{file} holds no {program}.", {{"file", file}, {"program", k_game_program_name}});
}

// The build file as its sentences name it: its name in the launcher's own sentences,
// its path where a system or archive error is passed on.
struct BuildFile {
    std::string_view name;
    std::string path;

    std::string error(std::string_view reason) const { return file_error_text(path, reason); }
};

// Everything past the limit is refused: one byte more than the limit is read to tell.
Result<std::string> within_limit(std::string bytes, BuildFile const& file, std::uint64_t limit) {
    if (bytes.size() > limit) {
        return fail(not_a_game(file.name));
    }
    return bytes;
}

// A tar reader over the loaded libarchive.
struct ArchiveReader {
    archives::ArchiveLibrary const& library;
    ::archive* handle = library.read_new();

    ~ArchiveReader() { library.read_free(handle); }
    // The first regular file named "varneth-client" of the opened stream, or nothing.
    Result<std::optional<std::string>> program(BuildFile const& file, std::uint64_t limit);
};

Result<std::optional<std::string>> ArchiveReader::program(BuildFile const& file, std::uint64_t limit) {
    ::archive* reader = handle;
    archive_entry* entry = nullptr;
    while (true) {
        int status = library.read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF) {
            return std::nullopt;
        }
        if (status < ARCHIVE_WARN) {
            return fail(file.error(library.error_string(reader)));
        }
        char const* entry_path = library.entry_pathname(entry);
        if (library.entry_filetype(entry) != AE_IFREG || entry_path == nullptr ||
            last_component(entry_path) != k_game_program_name) {
            continue;
        }
        std::string bytes;
        char buffer[65536];
        while (bytes.size() <= limit) {
            auto got = library.read_data(reader, buffer, sizeof buffer);
            if (got < 0) {
                return fail(file.error(library.error_string(reader)));
            }
            if (got == 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return TRY(within_limit(std::move(bytes), file, limit));
    }
}

void accept_gzip_tar(ArchiveReader& reader) {
    reader.library.read_support_filter_gzip(reader.handle);
    reader.library.read_support_format_tar(reader.handle);
    reader.library.read_support_format_gnutar(reader.handle);
}

// Only a regular file is opened: a FIFO or a device named as a build would wait for ever.
Result<base::UniqueFd> open_build_file(fs::path const& path) {
    auto fd = base::open_regular_file(path, FailureText::ReasonOnly);
    if (!fd) {
        return fail(file_error_text(path.string(), fd.error()));
    }
    return std::move(*fd);
}

Result<std::string> read_tar_file(fs::path const& path, BuildFile const& file, std::uint64_t limit) {
    auto fd = TRY(open_build_file(path));
    ArchiveReader reader{*TRY(archives::archive_library())};
    accept_gzip_tar(reader);
    if (reader.library.read_open_fd(reader.handle, fd.get(), 65536) != ARCHIVE_OK) {
        return fail(file.error(reader.library.error_string(reader.handle)));
    }
    auto found = TRY(reader.program(file, limit));
    if (!found) {
        return fail(holds_no_program(file.name));
    }
    return std::move(*found);
}

Result<std::optional<std::string>> client_from_tar_gz(std::string const& bytes, BuildFile const& file,
                                                        std::uint64_t limit) {
    ArchiveReader reader{*TRY(archives::archive_library())};
    accept_gzip_tar(reader);
    if (reader.library.read_open_memory(reader.handle, bytes.data(), bytes.size()) != ARCHIVE_OK) {
        return fail(file.error(reader.library.error_string(reader.handle)));
    }
    return reader.program(file, limit);
}

// One entry of a ZIP archive, read as the program file would be: one byte past the
// limit is asked for, so an entry larger than a game program is refused.
Result<std::string> read_capped_entry(archives::ZipArchive const& zip, std::size_t index, BuildFile const& file,
                                      std::uint64_t limit) {
    auto bytes = zip.read(index, limit + 1);
    if (!bytes) {
        return fail(file.error(bytes.error()));
    }
    return within_limit(std::move(*bytes), file, limit);
}

enum class InnerArchives { Search, Skip };

// The program in a ZIP archive: the first entry named "varneth-client" that is no
// folder; else, when asked to, the same search in the first archive inside it.
Result<std::optional<std::string>> client_from_zip(archives::ZipArchive const& zip,
                                                  BuildFile const& file, std::uint64_t limit, InnerArchives inner) {
    std::optional<std::size_t> inner_archive;
    for (std::size_t index = 0; index < zip.size(); ++index) {
        auto const& entry = zip.name(index);
        if (entry.ends_with('/') || entry.ends_with('\\')) {
            continue;
        }
        if (is_enclosed_program(entry) && !is_link(zip.unix_mode(index))) {
            return TRY(read_capped_entry(zip, index, file, limit));
        }
        if (!inner_archive && (entry.ends_with(".zip") || entry.ends_with(".tar.gz") || entry.ends_with(".tgz"))) {
            inner_archive = index;
        }
    }
    if (!inner_archive || inner == InnerArchives::Skip) {
        return std::nullopt;
    }
    auto bytes = zip.read(*inner_archive, k_inner_archive_limit + 1);
    if (!bytes) {
        return fail(file.error(bytes.error()));
    }
    auto archive_bytes = TRY(within_limit(std::move(*bytes), file, k_inner_archive_limit));
    if (zip.name(*inner_archive).ends_with(".zip")) {
        auto nested = archives::open_zip_checked_bytes(std::move(archive_bytes));
        if (!nested) {
            return fail(file.error(nested.error()));
        }
        return client_from_zip(**nested, file, limit, InnerArchives::Skip);
    }
    return client_from_tar_gz(archive_bytes, file, limit);
}

Result<std::string> read_capped_file(int fd, BuildFile const& file, std::uint64_t limit) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() <= limit) {
        auto got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(file.error(base::system_error_text(errno)));
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return within_limit(std::move(bytes), file, limit);
}

}  // namespace

std::string file_error_text(std::string_view file, int error_number) {
    return file_error_text(file, base::system_error_text(error_number));
}

std::string file_error_text(std::string_view file, std::string_view archive_error) {
    return fmt::format("{}: {}", file, archive_error);
}

namespace detail {

Result<std::string> read_game_program(fs::path const& path, std::string_view name, std::uint64_t limit) {
    auto lower = base::ascii_lower(name);
    BuildFile const file{name, base::utf8_lossy(path.string())};
    if (is_tar_name(lower)) {
        return read_tar_file(path, file, limit);
    }
    auto fd = TRY(open_build_file(path));
    auto zip = archives::open_zip_checked(path);
    if (zip) {
        auto found = TRY(client_from_zip(**zip, file, limit, InnerArchives::Search));
        if (!found) {
            return fail(holds_no_program(name));
        }
        return std::move(*found);
    }
    if (lower.ends_with(".zip")) {
        return fail(file.error(zip.error()));
    }
    if (!lower.starts_with(k_game_program_name)) {
        return fail(not_a_game(name));
    }
    return read_capped_file(fd.get(), file, limit);
}

}  // namespace detail

Result<std::string> read_game_program(fs::path const& path, std::string_view name) {
    return detail::read_game_program(path, name, k_game_program_limit);
}

std::optional<ImportedVersion> read_imported_version(std::string_view name) {
    if (!name.starts_with(k_imported_prefix)) {
        return std::nullopt;
    }
    auto text = base::read_whole_file(version_dir(name) / "imported.json");
    if (!text) {
        return std::nullopt;
    }
    auto json = base::parse_json(*text);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    auto base = json->find("base");
    auto file = json->find("file");
    if (base == json->end() || file == json->end() || !base->is_string() || !file->is_string()) {
        return std::nullopt;
    }
    return ImportedVersion{base->get<std::string>(), file->get<std::string>()};
}

std::optional<std::string> imported_version_label(std::string_view name) {
    constexpr std::size_t k_dated_length = k_imported_prefix.size() + 10;
    if (!name.starts_with(k_imported_prefix) || name.size() < k_dated_length) {
        return std::nullopt;
    }
    bool boundary = name.size() == k_dated_length || (static_cast<unsigned char>(name[k_dated_length]) & 0xC0) != 0x80;
    if (!boundary) {
        return std::nullopt;
    }
    return i18n::tr_with("Imported · {date}", {{"date", name.substr(k_imported_prefix.size(), 10)}});
}

}  // namespace varneth::versions
