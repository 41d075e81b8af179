// The game program's "--launch-api" answer in both views: what each takes, what each
// passes over, and the answers that read in neither.
#include "mod_package/holder/launch_api.hpp"

#include <gtest/gtest.h>

namespace varneth::mod_package::holder {
namespace {

using Texts = std::vector<std::string>;
using Options = std::vector<OptionFlag>;

TEST(LaunchApi, EachViewTakesItsOwnKeys) {
    struct Case {
        std::string name;
        std::string output;
        std::optional<Texts> shader;
        std::optional<Options> options;
    };
    std::vector<Case> cases{
        {"both empty", R"({"content": {"shader": {"api": []}}, "options": []})", Texts{}, Options{}},
        {"full, keys anywhere, more keys at every level",
         R"({"options": [{"value": null, "name": "--developer-single-player"}, {"name": "--profile", "value": "p"},
             {"name": "--pregen"}], "build": {"x": [1]},
             "content": {"mods": 3, "shader": {"api": ["0.2", "0.3"], "w": true}}}
            )",
         Texts{"0.2", "0.3"},
         Options{{"--developer-single-player", std::nullopt}, {"--profile", "p"}, {"--pregen", std::nullopt}}},
        {"content without options", R"({"content": {"shader": {"api": ["0.2"]}}})", Texts{"0.2"}, std::nullopt},
        {"a further line after it", R"({"content": {"shader": {"api": []}}, "options": []})" "\nready\n",
         std::nullopt, std::nullopt},
        {"a key twice", R"({"content": {"shader": {"api": []}}, "options": [], "options": []})", Texts{},
         std::nullopt},
        {"a number in api, a string in options", R"({"content": {"shader": {"api": [2]}}, "options": ["--x"]})",
         std::nullopt, std::nullopt},
        {"an option as an array", R"({"content": {"shader": {"api": []}}, "options": [["--x", null]]})", Texts{},
         std::nullopt},
        {"half written", R"({"content": {"shader": {"api": ["0.2"])", std::nullopt, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto shader = read_launch_api_shader(c.output);
        EXPECT_EQ(shader.has_value(), c.shader.has_value()) << (shader ? "" : shader.error());
        if (shader && c.shader) {
            EXPECT_EQ(*shader, *c.shader);
        }
        auto options = read_launch_api_options(c.output);
        EXPECT_EQ(options.has_value(), c.options.has_value()) << (options ? "" : options.error());
        if (options && c.options) {
            EXPECT_EQ(*options, *c.options);
        }
    }
}

}  // namespace
}  // namespace varneth::mod_package::holder
