// A mod package archive of any bytes: opening and reading it never crashes, never
// writes, and a refusal always says why.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archives/zip_archive.hpp"
#include "mod_package/files/package_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto archive = varneth::archives::ZipArchive::open_bytes(std::string(reinterpret_cast<char const*>(data), size));
    if (!archive) return 0;
    auto package = varneth::mod_package::files::read_package_archive(**archive);
    if (!package && package.error().empty()) std::abort();
    return 0;
}
