/*
 * Includes the page's header beside an empty test, so compiling is the check.
 */
#include "window/wardrobe_page/wardrobe_page.hpp"

#include <gtest/gtest.h>

TEST(WardrobePage, Builds) {}
