#include "base/system_library.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "base/files.hpp"

namespace varneth::base {

namespace {

// The loader's message is "{file}: {what}"; the file leads the sentence when it is one
// the asked-for library needs rather than that library itself.
tl::unexpected<std::string> loader_failure(std::string_view soname, std::string_view user) {
    char const* raw = ::dlerror();
    std::string_view message = raw != nullptr ? raw : "the loader gave no reason";
    std::string_view library = soname;
    if (auto colon = message.find(": "); colon != std::string_view::npos) {
        library = message.substr(0, colon);
        message.remove_prefix(colon + 2);
    }
    return fail("{} needs {}: {}", user, library, message);
}

}  // namespace

Result<SystemLibrary> SystemLibrary::open(std::string_view soname, std::string_view user) {
    std::string name(soname);
    // Never closed: libraries such as GLib start threads and register types that
    // cannot be unloaded.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return loader_failure(soname, user);
    }
    return SystemLibrary(handle, std::move(name), std::string(user));
}

void* SystemLibrary::symbol(char const* name) const {
    return ::dlsym(m_handle, name);
}

tl::unexpected<std::string> SystemLibrary::failure() const {
    return loader_failure(m_soname, m_user);
}

namespace {

// The whole pages among the built-in bytes go back to the system. The copy or the check
// read every page of them, and they would stay resident for the life of the process
// though nothing reads them again. They are the program's own read-only data, mapped
// from its file: a later read brings them back from the file unchanged.
void let_go(std::span<unsigned char const> bytes) {
    auto const page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto const start = reinterpret_cast<std::uintptr_t>(bytes.data());
    auto const first = (start + page - 1) / page * page;
    auto const last = (start + bytes.size()) / page * page;
    if (last > first) {
        (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
}

std::string descriptor_path(UniqueFd fd) {
    return fmt::format("/proc/self/fd/{}", fd.release());
}

Result<UniqueFd> memory_copy(char const* name, std::span<unsigned char const> bytes) {
    UniqueFd fd(::memfd_create(name, MFD_CLOEXEC));
    if (!fd) return fail("{}", std::strerror(errno));
    auto written = write_all(fd.get(), {reinterpret_cast<char const*>(bytes.data()), bytes.size()});
    if (!written) return tl::unexpected(written.error());
    return fd;
}

// "libvarneth-window.so" with the digest "ab12" is kept as "libvarneth-window-ab12.so":
// builds of other bytes take other names, and the name still tells what the file is.
std::string cached_file_name(std::string_view name, std::string_view digest) {
    auto dot = std::min(name.find('.'), name.size());
    return fmt::format("{}-{}{}", name.substr(0, dot), digest, name.substr(dot));
}

// The folder, created private (0700) when missing; false unless it is a folder of this
// user's that no one else may enter.
bool private_folder(std::filesystem::path const& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat status{};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return false;
    return (status.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

// The file at `path` open for reading, when it holds exactly `bytes`, is this user's,
// may be written by no one (0500 or 0400), and lies where code may be mapped to run.
// The bytes are compared through the descriptor that the loader is then handed, so a
// file put in its place after the check is never the one loaded. Both sides are mapped
// whole at once and compared in memory: page by page, the faults cost more than the
// comparison. (A file cut short under the mapping would stop the process, as it would
// once the loader has mapped it; only its owner can.)
UniqueFd open_if_intact(std::filesystem::path const& path, std::span<unsigned char const> bytes) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    if (!fd) return {};
    struct stat status{};
    struct statvfs volume{};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 07777 & ~0500) != 0 || static_cast<std::uint64_t>(status.st_size) != bytes.size() ||
        bytes.empty() || ::fstatvfs(fd.get(), &volume) != 0 || (volume.f_flag & ST_NOEXEC) != 0) {
        return {};
    }
    void* mapped = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
    if (mapped == MAP_FAILED) return {};
    auto const page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto const start = reinterpret_cast<std::uintptr_t>(bytes.data()) / page * page;
    auto const end = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size());
    // Where the kernel can't fill the page tables ahead (before Linux 5.14), the
    // comparison faults them in.
    (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ);
    bool const same = std::memcmp(mapped, bytes.data(), bytes.size()) == 0;
    ::munmap(mapped, bytes.size());
    if (!same) return {};
    return fd;
}

struct Range {
    std::uintptr_t start = 0, end = 0;
};

// A /proc file read whole: the kernel writes it out in pieces of at most a page.
std::string read_proc_file(char const* path) {
    std::string text;
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) return text;
    std::size_t filled = 0;
    text.resize(64 * 1024);
    while (true) {
        if (filled == text.size()) text.resize(text.size() * 2);
        auto count = ::read(fd.get(), text.data() + filled, text.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        filled += static_cast<std::size_t>(count);
    }
    text.resize(filled);
    return text;
}

// The next space-separated field of a maps line.
std::string_view next_field(std::string_view& line) {
    auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    auto end = std::min(line.find(' '), line.size());
    auto field = line.substr(0, end);
    line.remove_prefix(end);
    return field;
}

std::optional<Range> address_range(std::string_view field) {
    auto dash = field.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    Range range;
    auto const* begin = field.data();
    if (std::from_chars(begin, begin + dash, range.start, 16).ec != std::errc{} ||
        std::from_chars(begin + dash + 1, begin + field.size(), range.end, 16).ec != std::errc{}) {
        return std::nullopt;
    }
    return range;
}

// Copies the bytes to `out` from the program's own file, where they lie in it, inside
// the kernel: their pages are never faulted in, each fault a wait while the libraries
// loaded beside (`NeededLoads`) map theirs. They are the program's read-only data,
// mapped privately from that file, so the file holds what reading them would give. The
// file is the one the mapping holding them names (its device, inode and offset, from
// /proc/self/maps), and only when /proc/self/exe opens that very file: a program run
// through the loader by hand has the loader there. Gives how many were copied, from the
// first: 0 when they are not wholly in one mapping of the program's file or the system
// copies none, fewer when it stops short (the rest is for the caller).
std::size_t copy_from_program_file(int out, std::span<unsigned char const> bytes) {
    auto const start = reinterpret_cast<std::uintptr_t>(bytes.data());
    auto const maps = read_proc_file("/proc/self/maps");
    std::optional<off_t> offset;
    std::string_view device, inode;
    std::string_view rest = maps;
    while (!rest.empty() && !offset) {
        auto end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // start-end perms offset device inode path
        auto range = address_range(next_field(line));
        next_field(line);
        auto const at = next_field(line);
        device = next_field(line);
        inode = next_field(line);
        std::uint64_t mapped_at = 0;
        if (!range || start < range->start || start >= range->end) continue;
        if (bytes.size() > range->end - start ||
            std::from_chars(at.data(), at.data() + at.size(), mapped_at, 16).ec != std::errc{}) {
            return 0;
        }
        offset = static_cast<off_t>(mapped_at + (start - range->start));
    }
    if (!offset) return 0;
    UniqueFd program(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    struct stat status{};
    if (!program || ::fstat(program.get(), &status) != 0 ||
        fmt::format("{:02x}:{:02x}", ::major(status.st_dev), ::minor(status.st_dev)) != device ||
        fmt::format("{}", status.st_ino) != inode) {
        return 0;
    }
    std::size_t copied = 0;
    off_t from = *offset;
    while (copied < bytes.size()) {
        auto count = ::sendfile(out, program.get(), &from, bytes.size() - copied);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        copied += static_cast<std::size_t>(count);
    }
    return copied;
}

// The object's bytes in a new file at `path`, open for reading; none where it can't be
// written. The file is made whole under a temporary name first, so that no start ever
// finds half of it. Created with no write access for anyone (0500), in a folder no one
// else may enter, it could be written only through the descriptor this writes with: the
// descriptor for reading is of that same file (its device and inode), so it holds
// exactly the bytes written, and is handed on without reading them back.
UniqueFd write_kept_copy(std::filesystem::path const& path, std::span<unsigned char const> bytes) {
    auto temporary = path;
    temporary += fmt::format(".{}.tmp", ::getpid());
    // One an ended process of the same number left behind.
    (void)::unlink(temporary.c_str());
    auto created = create_new_file(temporary, 0500);
    if (!created) return {};
    UniqueFd readable;
    struct stat written{}, opened{};
    struct statvfs volume{};
    auto const copied = copy_from_program_file(created->get(), bytes);
    if (write_all(created->get(), {reinterpret_cast<char const*>(bytes.data()) + copied, bytes.size() - copied})) {
        readable = UniqueFd(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    }
    bool const same = readable && ::fstat(created->get(), &written) == 0 && ::fstat(readable.get(), &opened) == 0 &&
                      written.st_dev == opened.st_dev && written.st_ino == opened.st_ino &&
                      static_cast<std::uint64_t>(opened.st_size) == bytes.size() &&
                      ::fstatvfs(readable.get(), &volume) == 0 && (volume.f_flag & ST_NOEXEC) == 0;
    created->reset();
    if (!same || ::rename(temporary.c_str(), path.c_str()) != 0) {
        (void)::unlink(temporary.c_str());
        return {};
    }
    return readable;
}

// The libraries an object needs, loaded on a thread of their own while its file is
// made, each with every symbol bound now, as the object's own load would bind them: most
// of an object's load is its libraries', and the object's load then finds them loaded.
// Joined when this goes. One that fails is left to the object's load, which tells it.
class NeededLoads {
public:
    explicit NeededLoads(std::vector<std::string> names) {
        if (names.empty()) return;
        try {
            m_thread = std::jthread([names = std::move(names)] {
                // Never closed: the object holds them for the life of the process.
                for (auto const& name : names) (void)::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            });
        } catch (std::system_error const&) {
            // Without a thread the object's load takes them itself.
        }
    }

private:
    std::jthread m_thread;
};

// The files other builds kept in the folder under names of the same form.
void remove_other_builds(std::filesystem::path const& folder, std::string_view name, std::string_view kept) {
    auto dot = std::min(name.find('.'), name.size());
    auto const stem = fmt::format("{}-", name.substr(0, dot));
    auto const extension = name.substr(dot);
    auto names = utf8_entry_names(folder);
    if (!names) return;
    for (auto const& entry : *names) {
        if (entry != kept && entry.starts_with(stem) && entry.ends_with(extension) &&
            entry.size() > stem.size() + extension.size()) {
            (void)::unlink((folder / entry).c_str());
        }
    }
}

}  // namespace

std::vector<std::string> needed_libraries(std::span<unsigned char const> bytes) {
    auto read = [&](auto& out, std::uint64_t offset) {
        if (offset > bytes.size() || bytes.size() - offset < sizeof(out)) return false;
        std::memcpy(&out, bytes.data() + offset, sizeof(out));
        return true;
    };
    ElfW(Ehdr) header{};
    if (!read(header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header.e_phentsize != sizeof(ElfW(Phdr))) {
        return {};
    }
    std::vector<ElfW(Phdr)> loads;
    std::optional<ElfW(Phdr)> dynamic;
    for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        if (!read(segment, header.e_phoff + i * sizeof(segment))) return {};
        if (segment.p_type == PT_LOAD) loads.push_back(segment);
        if (segment.p_type == PT_DYNAMIC) dynamic = segment;
    }
    if (!dynamic) return {};
    std::vector<std::uint64_t> needed;
    std::uint64_t strings = 0, strings_size = 0;
    for (std::uint64_t i = 0; i < dynamic->p_filesz / sizeof(ElfW(Dyn)); ++i) {
        ElfW(Dyn) entry{};
        if (!read(entry, dynamic->p_offset + i * sizeof(entry))) return {};
        if (entry.d_tag == DT_NULL) break;
        if (entry.d_tag == DT_RUNPATH || entry.d_tag == DT_RPATH) return {};
        if (entry.d_tag == DT_NEEDED) needed.push_back(entry.d_un.d_val);
        if (entry.d_tag == DT_STRTAB) strings = entry.d_un.d_ptr;
        if (entry.d_tag == DT_STRSZ) strings_size = entry.d_un.d_val;
    }
    // The string table is named by its address once loaded: its place in the file is
    // that of the loaded segment holding the address.
    std::optional<std::uint64_t> table_offset;
    for (auto const& load : loads) {
        if (strings >= load.p_vaddr && strings - load.p_vaddr < load.p_filesz) {
            table_offset = load.p_offset + (strings - load.p_vaddr);
        }
    }
    if (!table_offset || *table_offset > bytes.size() || strings_size > bytes.size() - *table_offset) return {};
    std::string_view const table(reinterpret_cast<char const*>(bytes.data() + *table_offset), strings_size);
    std::vector<std::string> names;
    for (auto at : needed) {
        if (at >= table.size()) continue;
        auto name = table.substr(at);
        name = name.substr(0, name.find('\0'));
        // A soname only: a path would reach the loader as a file to open.
        if (!name.empty() && name.find('/') == std::string_view::npos) names.emplace_back(name);
    }
    return names;
}

Result<std::string> built_in_library_path(char const* name, std::span<unsigned char const> bytes,
                                          std::optional<BuiltInCache> const& cache) {
    NeededLoads const needed(needed_libraries(bytes));
    UniqueFd fd;
    if (cache && !cache->folder.empty() && !cache->digest.empty()) {
        auto const file_name = cached_file_name(name, cache->digest);
        auto const path = cache->folder / file_name;
        // The whole comparison (4 ms for the window's 15 MB) runs while the object's
        // libraries load on their thread, which takes longer: a cheaper check would not
        // load the object sooner.
        fd = open_if_intact(path, bytes);
        // Missing, damaged, foreign or loose: written anew.
        if (!fd && private_folder(cache->folder)) {
            fd = write_kept_copy(path, bytes);
            if (fd) remove_other_builds(cache->folder, name, file_name);
        }
    }
    if (!fd) {
        auto copied = memory_copy(name, bytes);
        if (!copied) return tl::unexpected(copied.error());
        fd = std::move(*copied);
    }
    let_go(bytes);
    return descriptor_path(std::move(fd));
}

namespace {

// The page table entries of this process (/proc/self/pagemap), read in large pieces:
// a library's mappings lie side by side, and one read serves them all.
class PageTable {
public:
    PageTable(int pagemap, std::uintptr_t page) : m_pagemap(pagemap), m_page(page), m_entries(32 * 1024) {}

    // The entry of the page at `address`, reading ahead no further than `until`; none
    // when it can't be read.
    std::optional<std::uint64_t> entry(std::uintptr_t address, std::uintptr_t until) {
        auto index = address / m_page;
        if (index < m_first || index >= m_first + m_count) {
            auto count = std::min<std::size_t>(m_entries.size(), (until - address) / m_page);
            auto bytes = count * sizeof(std::uint64_t);
            auto offset = static_cast<off_t>(index * sizeof(std::uint64_t));
            if (count == 0 || ::pread(m_pagemap, m_entries.data(), bytes, offset) != static_cast<ssize_t>(bytes)) {
                m_count = 0;
                return std::nullopt;
            }
            m_first = index;
            m_count = count;
        }
        return m_entries[index - m_first];
    }

private:
    int m_pagemap;
    std::uintptr_t m_page;
    std::vector<std::uint64_t> m_entries;
    std::uintptr_t m_first = 0;  // the page index of the first entry held
    std::size_t m_count = 0;
};

// How many pages of `mapping` the process holds, when each is the file's: none, when one
// is anonymous (a copy made on write) or swapped out, or the table can't be read.
// `until` ends the mappings beside it that are looked at next.
std::optional<std::size_t> resident_file_pages(PageTable& table, Range mapping, std::uintptr_t until,
                                               std::uintptr_t page) {
    constexpr std::uint64_t present = 1ull << 63, swapped = 1ull << 62, file_page = 1ull << 61;
    std::size_t resident = 0;
    for (auto at = mapping.start; at < mapping.end; at += page) {
        auto entry = table.entry(at, until);
        if (!entry || (*entry & swapped) != 0) return std::nullopt;
        if ((*entry & present) == 0) continue;
        if ((*entry & file_page) == 0) return std::nullopt;
        ++resident;
    }
    return resident;
}

// Whether a line of /proc/self/maps names a regular file mapped private and without
// write access.
bool file_read_only(std::string_view perms, std::string_view inode, std::string_view path) {
    auto deleted = std::string_view(" (deleted)");
    return perms.size() == 4 && perms[0] == 'r' && perms[1] == '-' && perms[3] == 'p' && inode != "0" &&
           path.starts_with('/') && !path.starts_with("/dev/") && !path.starts_with("/memfd:") &&
           !path.starts_with("/SYSV") && !path.ends_with(deleted);
}

// The objects the loader has mapped (the program and its libraries), each held loaded
// until this ends, with an address inside each. Only their files' mappings are handed
// back: the loader unmaps an object only when its last reference goes, so while these
// references stand no range of theirs can be unmapped and reused for other memory
// between the read of the mappings and the hand-back, which would throw that memory
// away. A file another library maps by itself (a font cache) may be unmapped at any
// moment, so its pages stay. An object's file is told by the mapping that holds its
// address, not by its name: the window's library is loaded as /proc/self/fd/N.
class LoadedObjects {
public:
    LoadedObjects() {
        struct Found {
            std::string name;
            std::uintptr_t address = 0;
        };
        std::vector<Found> found;
        ::dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void* out) {
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
                    static_cast<std::vector<Found>*>(out)->push_back(
                        {info->dlpi_name != nullptr ? info->dlpi_name : "", info->dlpi_addr + info->dlpi_phdr[i].p_vaddr});
                    break;
                }
                return 0;
            },
            &found);
        for (auto const& object : found) {
            if (object.name.empty()) {  // the program itself, never unloaded
                m_addresses.push_back(object.address);
                continue;
            }
            // Lazily: asked with RTLD_NOW, the loader would bind every function of a
            // library loaded lazily, writing pages the hand-back is meant to spare.
            void* handle = ::dlopen(object.name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
            if (handle == nullptr) continue;  // unloaded meanwhile, or no file (the vDSO)
            m_handles.push_back(handle);
            m_addresses.push_back(object.address);
        }
        std::sort(m_addresses.begin(), m_addresses.end());
    }
    ~LoadedObjects() {
        for (void* handle : m_handles) ::dlclose(handle);
    }
    LoadedObjects(LoadedObjects const&) = delete;
    LoadedObjects& operator=(LoadedObjects const&) = delete;

    // Whether one of the objects' addresses lies in the range.
    bool inside(Range range) const {
        auto at = std::lower_bound(m_addresses.begin(), m_addresses.end(), range.start);
        return at != m_addresses.end() && *at < range.end;
    }

private:
    std::vector<void*> m_handles;
    std::vector<std::uintptr_t> m_addresses;
};

}  // namespace

std::size_t hand_back_file_pages() {
    LoadedObjects const loaded;
    // The list of mappings says which are of files, private and read-only, without the
    // walk of every page table that /proc/self/smaps makes for its counts; the page
    // tables of those mappings alone then say which hold a page the process wrote (the
    // loader's relocations, a patched stub, a debugger's breakpoint).
    auto maps = read_proc_file("/proc/self/maps");
    UniqueFd pagemap(::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC));
    if (!pagemap) return 0;
    auto const page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct Mapping {
        Range range;
        std::string_view device, inode;
        bool read_only = false;
    };
    std::vector<Mapping> mappings;
    // The files (device and inode) of the loaded objects, from the mappings holding their addresses.
    std::set<std::pair<std::string_view, std::string_view>> objects;
    std::string_view rest = maps;
    while (!rest.empty()) {
        auto end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // start-end perms offset device inode path
        auto range = address_range(next_field(line));
        auto perms = next_field(line);
        next_field(line);
        auto device = next_field(line);
        auto inode = next_field(line);
        auto path_start = line.find_first_not_of(' ');
        auto path = path_start == std::string_view::npos ? std::string_view{} : line.substr(path_start);
        if (!range || range->start >= range->end || inode == "0") continue;
        if (loaded.inside(*range)) objects.insert({device, inode});
        mappings.push_back({*range, device, inode, file_read_only(perms, inode, path)});
    }
    std::vector<Range> candidates;
    for (auto const& mapping : mappings) {
        if (mapping.read_only && objects.contains({mapping.device, mapping.inode})) candidates.push_back(mapping.range);
    }
    // The chosen mappings, those side by side joined into one range, with the bytes they hold.
    std::vector<std::pair<Range, std::size_t>> chosen;
    PageTable table(pagemap.get(), page);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        auto until = candidates[i].end;
        for (auto next = i + 1; next < candidates.size() && candidates[next].start == until; ++next) {
            until = candidates[next].end;
        }
        auto resident = resident_file_pages(table, candidates[i], until, page);
        if (!resident || *resident == 0) continue;
        if (!chosen.empty() && chosen.back().first.end == candidates[i].start) {
            chosen.back().first.end = candidates[i].end;
            chosen.back().second += *resident * page;
        } else {
            chosen.emplace_back(candidates[i], *resident * page);
        }
    }
    std::size_t handed = 0;
    for (auto const& [range, bytes] : chosen) {
        if (::madvise(reinterpret_cast<void*>(range.start), range.end - range.start, MADV_DONTNEED) == 0) {
            handed += bytes;
        }
    }
    return handed;
}

std::size_t resident_file_bytes() {
    UniqueFd fd(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC));
    if (!fd) return 0;
    char text[128];
    auto got = ::read(fd.get(), text, sizeof text - 1);
    if (got <= 0) return 0;
    // size resident shared ...: all counted in pages
    std::string_view rest(text, static_cast<std::size_t>(got));
    next_field(rest);
    next_field(rest);
    auto shared = next_field(rest);
    std::size_t pages = 0;
    if (std::from_chars(shared.data(), shared.data() + shared.size(), pages).ec != std::errc{}) return 0;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace varneth::base
