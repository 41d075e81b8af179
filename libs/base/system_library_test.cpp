#include "base/system_library.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace varneth::base {
namespace {

// Bytes built into the program as a built-in object is: read-only data of its file.
constexpr std::size_t k_built_in_size = 256 * 1024;
constexpr auto k_built_in = [] {
    std::array<unsigned char, k_built_in_size> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 4096);
    return bytes;
}();

// Whether the page at `address` is in this process's memory now (/proc/self/pagemap).
bool page_present(void const* address) {
    int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    auto const page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::uint64_t entry = 0;
    auto offset = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address) / page * sizeof(entry));
    bool read = ::pread(fd, &entry, sizeof(entry), offset) == sizeof(entry);
    ::close(fd);
    return !read || (entry >> 63) != 0;
}

TEST(SystemLibrary, BuiltInBytesAreCopiedWholeAndTheirPagesLetGo) {
    // Every page read, as a copy reads them (through volatile, so that no read is folded).
    auto const volatile* bytes = k_built_in.data();
    unsigned sum = 0;
    for (std::size_t i = 0; i < k_built_in_size; ++i) sum += bytes[i];
    auto const* middle = k_built_in.data() + k_built_in_size / 2;
    ASSERT_TRUE(page_present(middle));
    auto path = built_in_library_path("varneth-test-bytes", {k_built_in.data(), k_built_in.size()});
    ASSERT_TRUE(path) << path.error();
    EXPECT_FALSE(page_present(middle));
    std::ifstream file(*path, std::ios::binary);
    std::string copied{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_EQ(copied.size(), k_built_in_size);
    unsigned again = 0;
    for (std::size_t i = 0; i < k_built_in_size; ++i) {
        ASSERT_EQ(static_cast<unsigned char>(copied[i]), bytes[i]) << i;
        again += bytes[i];  // read back from the program's file unchanged
    }
    EXPECT_EQ(again, sum);
}

std::string built_in_text() {
    return {reinterpret_cast<char const*>(k_built_in.data()), k_built_in.size()};
}

std::string file_text(std::filesystem::path const& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct stat file_status(std::filesystem::path const& path) {
    struct stat status{};
    (void)::lstat(path.c_str(), &status);
    return status;
}

// A cache folder's file is written once and mapped again by later starts; one that is
// damaged, another build's, writable or a link is never handed to the loader: the
// built-in bytes are written anew in its place.
TEST(SystemLibrary, BuiltInObjectIsKeptInACacheFileUsedOnlyWhenItHoldsTheBuiltInBytes) {
    namespace fs = std::filesystem;
    auto const root = fs::temp_directory_path() / ("varneth-built-in-" + std::to_string(::getpid()));
    fs::remove_all(root);
    BuiltInCache const cache{root / "cache" / "varneth-launcher", "0123abcd"};
    auto const file = cache.folder / "libvarneth-test-0123abcd.so";
    // A file another build left, which the first write takes away.
    fs::create_directories(cache.folder);
    std::ofstream(cache.folder / "libvarneth-test-ffff.so") << "old build";
    ::chmod(cache.folder.c_str(), 0755);

    auto first = built_in_library_path("libvarneth-test.so", k_built_in, cache);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(fs::read_symlink(*first), file);
    EXPECT_EQ(file_text(*first), built_in_text());
    EXPECT_FALSE(fs::exists(cache.folder / "libvarneth-test-ffff.so"));
    EXPECT_EQ(file_status(cache.folder).st_mode & 07777, 0700u);
    EXPECT_EQ(file_status(file).st_mode & 07777, 0500u);

    // A second start maps the same file, as it is.
    auto const written = file_status(file).st_ino;
    auto again = built_in_library_path("libvarneth-test.so", k_built_in, cache);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(fs::read_symlink(*again), file);
    EXPECT_EQ(file_status(file).st_ino, written);

    auto replace = [&](std::string const& content, mode_t mode) {
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << content;
        ::chmod(file.c_str(), mode);
    };
    auto changed = built_in_text();
    changed[k_built_in_size / 2] ^= 1;
    std::string const other(k_built_in_size, 'x');
    auto const elsewhere = root / "elsewhere.so";
    struct Case {
        char const* what;
        std::function<void()> damage;
    };
    Case const cases[] = {
        {"a changed byte", [&] { replace(changed, 0500); }},
        {"cut short", [&] { replace(built_in_text().substr(0, 1000), 0500); }},
        {"grown", [&] { replace(built_in_text() + "x", 0500); }},
        {"another object", [&] { replace(other, 0500); }},
        {"writable", [&] { replace(built_in_text(), 0700); }},
        {"readable by others", [&] { replace(built_in_text(), 0544); }},
        {"a link to the same bytes", [&] {
             fs::remove(file);
             std::ofstream(elsewhere, std::ios::binary) << built_in_text();
             ::chmod(elsewhere.c_str(), 0500);
             fs::create_symlink(elsewhere, file);
         }},
    };
    for (auto const& [what, damage] : cases) {
        SCOPED_TRACE(what);
        damage();
        auto const damaged = file_status(file).st_ino;
        auto path = built_in_library_path("libvarneth-test.so", k_built_in, cache);
        ASSERT_TRUE(path) << path.error();
        EXPECT_EQ(fs::read_symlink(*path), file);
        EXPECT_EQ(file_text(*path), built_in_text());
        EXPECT_NE(file_status(file).st_ino, damaged);
        EXPECT_TRUE(S_ISREG(file_status(file).st_mode));
        EXPECT_EQ(file_status(file).st_mode & 07777, 0500u);
    }

    // Where the folder can't be made, the object is kept in memory.
    std::ofstream(root / "not-a-folder") << "";
    auto in_memory = built_in_library_path("libvarneth-test.so", k_built_in,
                                           BuiltInCache{root / "not-a-folder" / "varneth-launcher", "0123abcd"});
    ASSERT_TRUE(in_memory) << in_memory.error();
    EXPECT_TRUE(fs::read_symlink(*in_memory).string().starts_with("/memfd:libvarneth-test.so"))
        << fs::read_symlink(*in_memory);
    EXPECT_EQ(file_text(*in_memory), built_in_text());
    fs::remove_all(root);
}

// What the loader itself read of a loaded object's dynamic section: its needed sonames,
// or none when it names a search path of its own.
std::vector<std::string> loader_needed(void* handle) {
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
    char const* strings = nullptr;
    for (auto const* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_STRTAB) strings = reinterpret_cast<char const*>(entry->d_un.d_ptr);
        if (entry->d_tag == DT_RUNPATH || entry->d_tag == DT_RPATH) return {};
    }
    std::vector<std::string> names;
    for (auto const* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_NEEDED) names.emplace_back(strings + entry->d_un.d_val);
    }
    return names;
}

// An object's needed libraries are read from its bytes as the loader reads them from
// its mapping; bytes that are no whole object name none.
TEST(SystemLibrary, AnObjectsNeededLibrariesAreReadFromItsBytes) {
    struct Case {
        char const* what;
        void* handle;
    };
    Case const cases[] = {
        {"a library of the system", ::dlopen("libstdc++.so.6", RTLD_NOW | RTLD_NOLOAD)},
        {"the program", ::dlopen(nullptr, RTLD_NOW)},
    };
    for (auto const& [what, handle] : cases) {
        SCOPED_TRACE(what);
        ASSERT_NE(handle, nullptr);
        link_map* map = nullptr;
        ASSERT_EQ(::dlinfo(handle, RTLD_DI_LINKMAP, &map), 0);
        auto const file = map->l_name[0] != '\0' ? std::filesystem::path(map->l_name) : std::filesystem::path("/proc/self/exe");
        auto const bytes = file_text(file);
        std::span<unsigned char const> const object(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
        auto const expected = loader_needed(handle);
        EXPECT_EQ(needed_libraries(object), expected);
        if (std::string_view(what) == "a library of the system") {
            EXPECT_FALSE(expected.empty());
        }
        // Cut short before its dynamic section, or no object at all.
        EXPECT_TRUE(needed_libraries(object.first(4096)).empty());
        EXPECT_TRUE(needed_libraries(object.subspan(1)).empty());
        ::dlclose(handle);
    }
}

// A file of `size` bytes, each its offset's pattern, mapped private and read-only.
struct MappedFile {
    std::filesystem::path path;
    unsigned char* bytes = nullptr;
    std::size_t size = 0;

    // At `at` when given, over what is mapped there.
    MappedFile(std::string const& name, std::size_t size, int protection, void* at = nullptr) : size(size) {
        path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 13 + i / 4096);
        std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(size));
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        void* mapped = ::mmap(at, size, protection, MAP_PRIVATE | (at ? MAP_FIXED : 0), fd, 0);
        ::close(fd);
        if (mapped != MAP_FAILED) bytes = static_cast<unsigned char*>(mapped);
    }
    ~MappedFile() {
        if (bytes) ::munmap(bytes, size);
        std::filesystem::remove(path);
    }
    unsigned read_all() const {
        auto const volatile* at = bytes;
        unsigned sum = 0;
        for (std::size_t i = 0; i < size; ++i) sum += at[i];
        return sum;
    }
};

// The first whole page of a loaded library's relocated constants: written by the loader,
// then made read-only, so it reads as a read-only mapping of the library's file.
void const* relocated_constants_page() {
    struct Found {
        std::uintptr_t page = 0;
        void const* address = nullptr;
    } found{static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE))};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& found = *static_cast<Found*>(data);
            for (int i = 0; i < info->dlpi_phnum && info->dlpi_name && info->dlpi_name[0] == '/'; ++i) {
                auto const& header = info->dlpi_phdr[i];
                auto first = (info->dlpi_addr + header.p_vaddr + found.page - 1) / found.page * found.page;
                if (header.p_type == PT_GNU_RELRO && first + found.page <= info->dlpi_addr + header.p_vaddr + header.p_memsz) {
                    found.address = reinterpret_cast<void const*>(first);
                    return 1;
                }
            }
            return 0;
        },
        &found);
    return found.address;
}

// The first whole page of the C library's constants that the loader never wrote: a
// segment mapped read-only and not executable, outside the relocated ones. (Not the
// sanitizers' runtime, which writes pages of its own mappings.)
void const* read_only_library_page() {
    struct Found {
        std::uintptr_t page = 0;
        void const* address = nullptr;
    } found{static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE))};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& found = *static_cast<Found*>(data);
            if (info->dlpi_name == nullptr || info->dlpi_name[0] != '/' ||
                std::string_view(info->dlpi_name).find("/libc.so") == std::string_view::npos) {
                return 0;
            }
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                auto const& header = info->dlpi_phdr[i];
                if (header.p_type != PT_LOAD || header.p_flags != PF_R) continue;
                auto start = info->dlpi_addr + header.p_vaddr;
                auto first = (start + found.page - 1) / found.page * found.page;
                bool relocated = false;
                for (int j = 0; j < info->dlpi_phnum; ++j) {
                    auto const& other = info->dlpi_phdr[j];
                    auto relro = info->dlpi_addr + other.p_vaddr;
                    relocated = relocated || (other.p_type == PT_GNU_RELRO && first < relro + other.p_memsz &&
                                              relro < first + found.page);
                }
                if (!relocated && first + found.page <= start + header.p_filesz) {
                    found.address = reinterpret_cast<void const*>(first);
                    return 1;
                }
            }
            return 0;
        },
        &found);
    return found.address;
}

unsigned page_sum(void const* page) {
    auto const volatile* at = static_cast<unsigned char const*>(page);
    unsigned sum = 0;
    for (long i = 0; i < ::sysconf(_SC_PAGESIZE); ++i) sum += at[i];
    return sum;
}

TEST(SystemLibrary, ALibrarysPagesOnlyReadAreHandedBackAndWrittenOnesKept) {
    auto const* constants = read_only_library_page();
    ASSERT_NE(constants, nullptr);
    unsigned sum = page_sum(constants);
    ASSERT_TRUE(page_present(constants));
    auto const* relocated = relocated_constants_page();
    ASSERT_NE(relocated, nullptr);
    ASSERT_TRUE(page_present(relocated));

    EXPECT_GT(hand_back_file_pages(), 0u);
    EXPECT_FALSE(page_present(constants));
    EXPECT_TRUE(page_present(relocated));
    // What comes back is the file's.
    EXPECT_EQ(page_sum(constants), sum);
}

// A file mapped by other code than the loader (a font cache a library maps itself) may
// be unmapped at any moment and its range reused for memory the process wrote, which a
// hand-back would throw away: its pages stay, read-only or written, and so do theirs.
TEST(SystemLibrary, AFileMappedByHandKeepsItsPages) {
    constexpr std::size_t size = 64 * 1024;
    MappedFile read_only("varneth-read-only", size, PROT_READ);
    MappedFile written("varneth-written", size, PROT_READ | PROT_WRITE);
    ASSERT_NE(read_only.bytes, nullptr);
    ASSERT_NE(written.bytes, nullptr);
    unsigned sum = read_only.read_all();
    written.bytes[100] = 42;
    ASSERT_EQ(::mprotect(written.bytes, size, PROT_READ), 0);
    written.read_all();

    hand_back_file_pages();
    EXPECT_TRUE(page_present(read_only.bytes + size / 2));
    EXPECT_TRUE(page_present(written.bytes + size / 2));
    EXPECT_EQ(read_only.read_all(), sum);
    EXPECT_EQ(written.bytes[100], 42);
}

// The counters follow a file's pages as they are read in and handed back.
TEST(SystemLibrary, ResidentFileBytesFollowTheFilePagesRead) {
    constexpr std::size_t size = 16u << 20;
    MappedFile file("varneth-counted", size, PROT_READ);
    ASSERT_NE(file.bytes, nullptr);
    auto before = resident_file_bytes();
    EXPECT_GT(before, 0u);  // the program's own code at least
    file.read_all();
    auto read = resident_file_bytes();
    EXPECT_GT(read, before + size * 3 / 4);
    ASSERT_EQ(::madvise(file.bytes, size, MADV_DONTNEED), 0);
    EXPECT_LT(resident_file_bytes(), read - size * 3 / 4);
}

TEST(SystemLibrary, AbsentLibrariesAndFunctionsAreNamedInOneSentence) {
    auto absent = SystemLibrary::open("libvarneth-absent.so.0", "the test");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error(),
              "the test needs libvarneth-absent.so.0: cannot open shared object file: No such file or directory");

    auto libc = SystemLibrary::open("libc.so.6", "the test");
    ASSERT_TRUE(libc) << libc.error();
    int (*found)(char const*) = nullptr;
    EXPECT_TRUE(libc->bind("puts", found));
    EXPECT_NE(found, nullptr);
    void (*missing)() = nullptr;
    EXPECT_FALSE(libc->bind("varneth_no_such_function", missing));
    EXPECT_EQ(missing, nullptr);
    auto failure = libc->failure().value();
    EXPECT_TRUE(failure.starts_with("the test needs ")) << failure;
    EXPECT_TRUE(failure.ends_with("libc.so.6: undefined symbol: varneth_no_such_function")) << failure;
}

}  // namespace
}  // namespace varneth::base
