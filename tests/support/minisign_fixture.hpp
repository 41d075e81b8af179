// The signed fixtures the index and file checks are tested on (tests/fixtures/minisign).
#pragma once

#include <filesystem>
#include <string>

#include "base/files.hpp"
#include "support/test_paths.hpp"

namespace varneth::mod_package {

inline std::filesystem::path fixtures() { return varneth::testing::fixture_folder() / "minisign"; }

inline std::string fixture(std::string const& name) {
    return base::read_whole_file(fixtures() / name).value();
}

// The base64 line of a public key file, as the index carries keys.
inline std::string key_line(std::string const& name) {
    auto text = fixture(name);
    auto start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) - start);
}

}  // namespace varneth::mod_package
