#include "support/lock_waiters.hpp"

#include <fmt/core.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

namespace varneth::testing {

int lock_waiters(std::filesystem::path const& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return 0;
    }
    std::string inode = fmt::format(":{} ", info.st_ino);
    std::ifstream locks("/proc/locks");
    int waiters = 0;
    for (std::string line; std::getline(locks, line);) {
        if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos) {
            ++waiters;
        }
    }
    return waiters;
}

}  // namespace varneth::testing
