// The main of every test executable: the environment points at a private folder
// before any test runs, so no test can reach the real home folder. The paths CTest
// hands over are read first, so that no test's changes to the environment move them.
#include <gtest/gtest.h>

#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

int main(int argc, char** argv) {
    varneth::testing::read_test_paths();
    varneth::testing::isolate_process_environment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
