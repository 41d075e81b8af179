// The launcher as the end-to-end tests start it: the built executable, with the test's
// environment, its output captured whole.
#pragma once

#include <string>
#include <vector>

#include "base/process.hpp"
#include "support/test_paths.hpp"

namespace varneth {

inline base::CapturedRun launcher(std::vector<std::string> args) {
    return base::run_capture({.program = testing::built_program("varneth-launcher"), .args = std::move(args)}).value();
}

}  // namespace varneth
