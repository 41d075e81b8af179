// A library of the system loaded by its fixed soname on first need rather than linked,
// so that the commands which never need it do not map it, and what it brings, to start.
// Only the fixed soname reaches the loader, never a path from the environment or input.
// A failure is the sentence "{user} needs {library}: {reason}", naming the library the
// loader could not take: the one asked for, or one it needs in turn.
// Thread rule: any thread. A library stays loaded for the life of the process.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::base {

class SystemLibrary {
public:
    // Opens `soname` with every symbol bound now, so that a library lacking one fails
    // here rather than in the middle of a call. `user` opens the failure sentence.
    static Result<SystemLibrary> open(std::string_view soname, std::string_view user);

    // Fills `function` with the library's function `name` (found in the library or in
    // those it needs); false, leaving the reason for `failure`, when there is none.
    template <class Function>
    bool bind(char const* name, Function& function) const {
        function = reinterpret_cast<Function>(symbol(name));
        return function != nullptr;
    }

    // The sentence for the loader's last failure.
    tl::unexpected<std::string> failure() const;

private:
    SystemLibrary(void* handle, std::string soname, std::string user)
        : m_handle(handle), m_soname(std::move(soname)), m_user(std::move(user)) {}
    void* symbol(char const* name) const;

    void* m_handle;
    std::string m_soname;
    std::string m_user;
};

// Where a built-in object is kept as a file of its own: a folder of the user's (a
// cache, created private when missing) and the digest of the object's bytes, which
// names the file, so that each build keeps its own.
struct BuiltInCache {
    std::filesystem::path folder;
    std::string digest;
};

// The sonames the ELF shared object in `bytes` names as needed (DT_NEEDED), in its
// order, leaving out any with a slash (a path); none when the bytes are no such object
// of this machine's kind, or when the object names a search path of its own
// (DT_RUNPATH, DT_RPATH), which a load by soname alone would not follow. Every read
// is bounded by the bytes.
std::vector<std::string> needed_libraries(std::span<unsigned char const> bytes);

// A shared object built into the executable, as a file the loader can take: the
// executable stays one file, so a copied or updated launcher never meets an object of
// another build. With `cache`, the object is written once to a file in its folder and
// mapped from there on later starts, so that its pages are the file's, which the system
// can take back (see `hand_back_file_pages`); that file is used only when it holds
// exactly `bytes`, is the user's own and may be written by no one, else it is written
// anew. The check of a file found there reads it through the descriptor the loader is
// handed; a file written anew is handed on through a descriptor of the very file the
// bytes were written to, which no one else could write to. Without a
// cache, or where its folder can't be written, the object goes to an anonymous file in
// memory. Gives the path to hand to dlopen (/proc/self/fd/N); the file stays open for
// the life of the process, so tools that read the object again by that path (sanitizer
// reports, debuggers) still find it. Fails with the system's reason. `name` is what
// the file shows as in /proc/self/maps, and names the cached file with the digest.
// `bytes` must be the program's own read-only data (an array built into it): once
// copied or checked, their pages are handed back to the system, to be read again from
// the program's file if touched. The libraries the object needs (`needed_libraries`)
// are loaded meanwhile on a thread of their own, each with every symbol bound, so the
// object's own load then finds them loaded; one that fails is left to that load, which
// names it.
Result<std::string> built_in_library_path(char const* name, std::span<unsigned char const> bytes,
                                          std::optional<BuiltInCache> const& cache = std::nullopt);

// Hands back to the system the pages this process holds of the program's and its loaded
// libraries' files, mapped privately and read-only (their code and constants): many were
// read once, at start-up or for a piece of work that is done (a shader compiler's, the
// picture decoders'), and stay resident though nothing runs them. A page read again comes
// back from the file unchanged, as one the system had taken back itself under memory
// pressure would. Mappings holding a page the process wrote (relocated constants),
// writable or shared ones, anonymous or deleted files and files mapped by other code
// than the loader (which may unmap them meanwhile) are left alone; where the page
// tables can't be read (/proc/self/pagemap), nothing goes back. Gives the bytes handed
// back. Costs a read of /proc/self/maps and of those mappings' page tables: a few
// milliseconds, for a quiet moment, not every frame.
std::size_t hand_back_file_pages();

// The bytes of files and shared memory this process holds resident, from /proc/self/statm:
// a read of counters the kernel keeps, cheap enough for every frame. 0 where it can't be read.
std::size_t resident_file_bytes();

}  // namespace varneth::base
