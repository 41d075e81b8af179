// The main of every test executable: the environment points at a private folder
// before any test runs, so no test can reach the real home folder.
#include <gtest/gtest.h>

#include "support/temp_root.hpp"

int main(int argc, char** argv) {
    varneth::testing::isolate_process_environment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
