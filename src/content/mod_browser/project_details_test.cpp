// Reading Modrinth's category tags, gallery images and team members.
#include "content/mod_browser/project_details.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace varneth::mod_browser {
namespace {

using nlohmann::json;

// The loader list alone decides about `fabric`: it is refused when listed and read as a category
// when the list is empty. That second case also shows a missing header becoming an empty text, and
// the last one that a numeric name is no name.
TEST(ProjectDetails, CategoryTags) {
    std::vector<std::string> loaders = {"fabric"};
    EXPECT_EQ(read_category_tag(json::parse(R"({"name":"fabric","header":"loaders"})"), loaders), std::nullopt);
    EXPECT_EQ(read_category_tag(json::parse(R"({"name":"fabric"})"), {}), (CategoryTag{"fabric", ""}));
    EXPECT_EQ(read_category_tag(json::parse(R"({"name":"magic","header":"categories"})"), loaders),
              (CategoryTag{"magic", "categories"}));
    EXPECT_EQ(read_category_tag(json::parse(R"({"name":3})"), loaders), std::nullopt);
}

TEST(ProjectDetails, GalleryImages) {
    // An empty `ordering` means that no image is expected at all, which differs from an expected
    // ordering of 0.
    struct Case {
        char const* element;
        std::optional<std::int64_t> ordering;
    };
    for (auto const& c : std::vector<Case>{{R"({"url":"https://a/b.png","ordering":-3})", -3},
                                           {R"({"url":"https://a/b.png","ordering":2.5})", 0},
                                           {R"({"url":"https://a/b.png"})", 0},
                                           {R"({"url":"https://a/b.png","ordering":18446744073709551615})", 0},
                                           {R"({"url":"http://a/b.png","ordering":1})", std::nullopt},
                                           {R"({"url":"HTTPS://a/b.png"})", std::nullopt},
                                           {R"({"url":5})", std::nullopt}}) {
        SCOPED_TRACE(c.element);
        auto image = read_gallery_image(json::parse(c.element));
        // ASSERT stops the test on a mismatch, so `*c.ordering` below is not read from an empty
        // optional.
        ASSERT_EQ(image.has_value(), c.ordering.has_value());
        if (image) {
            EXPECT_EQ(image->ordering, *c.ordering);
        }
    }
    auto full = read_gallery_image(json::parse(R"({"url":"https://x","title":"T","description":"D","featured":true})"));
    EXPECT_EQ(full, (GalleryImage{0, "https://x", "T", "D", true}));
}

// The role is compared exactly: `owner` in lower case and a missing role both give `not_owner`
// true. The last two cases lack the username at different depths, first inside `user` and then
// `user` itself.
TEST(ProjectDetails, TeamMembers) {
    EXPECT_EQ(read_team_member(json::parse(R"({"user":{"username":"ann"},"role":"Owner"})")), (TeamMember{"ann", false}));
    EXPECT_EQ(read_team_member(json::parse(R"({"user":{"username":"bo"},"role":"owner"})")), (TeamMember{"bo", true}));
    EXPECT_EQ(read_team_member(json::parse(R"({"user":{"username":"cy"}})")), (TeamMember{"cy", true}));
    EXPECT_EQ(read_team_member(json::parse(R"({"user":{}})")), std::nullopt);
    EXPECT_EQ(read_team_member(json::parse(R"({"role":"Owner"})")), std::nullopt);
}

}  // namespace
}  // namespace varneth::mod_browser
