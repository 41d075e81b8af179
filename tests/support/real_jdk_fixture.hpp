// The JDK 17 that scripts/install-deps installs, on which the tests run real Java programs.
#pragma once

#include <filesystem>

namespace varneth::prepare {

inline std::filesystem::path const k_real_jdk = "/usr/lib/jvm/java-17-openjdk-amd64";

}  // namespace varneth::prepare
