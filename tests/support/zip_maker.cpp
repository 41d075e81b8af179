#include "support/zip_maker.hpp"

#include <zip.h>

#include <stdexcept>

namespace varneth::testing {

void make_zip(std::filesystem::path const& path,
              std::vector<std::pair<std::string, std::string>> const& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        throw std::runtime_error("make_zip: cannot create " + path.string());
    }
    for (auto const& [name, bytes] : entries) {
        // The buffer is read at zip_close; `entries` outlives it.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, 0) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("make_zip: cannot add " + name);
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("make_zip: cannot write " + path.string());
    }
}

}  // namespace varneth::testing
