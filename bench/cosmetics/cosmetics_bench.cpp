// Times the wardrobe preview: the median of 200 renders at 300 x 420 of the player
// wearing eight items at the checks' limits (16 parts, 504 face corners, 64 x 64
// textures each), against 4 ms, a quarter of the viewer's 16 ms cadence; and the
// median check of the largest item file, against 1 ms. Prints both and exits 1 when
// either is over.
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "cosmetic_items/item_checks.hpp"
#include "cosmetic_items/preview.hpp"
#include <nlohmann/json.hpp>

#include "support/cosmetic_item_fixtures.hpp"

namespace {

using namespace varneth::cosmetic_items;

// 16 parts holding 21 cubes between them, with noisy texels so no texel is skipped.
std::string largest_item(std::string const& id, std::string const& bone) {
    nlohmann::json parts = nlohmann::json::array();
    for (int p = 0; p < 16; ++p) {
        nlohmann::json cubes = nlohmann::json::array();
        int count = p < 5 ? 2 : 1;
        for (int c = 0; c < count; ++c) {
            float at = static_cast<float>(p % 4) * 2 - 4;
            cubes.push_back({{"origin", {at, -10.0f + c, at}}, {"size", {4, 4, 4}}, {"uv", {16 * (p % 4), 8 * c}}});
        }
        parts.push_back({{"name", fmt::format("part{}", p)}, {"cubes", cubes}});
    }
    return nlohmann::json{{"format", 1}, {"id", id}, {"slot", "head"}, {"bone", bone}, {"texture", fixtures::texture(64, 64)},
                          {"parts", parts},
                          {"animations", {{{"part", "part0"}, {"motion", "swing"}, {"axis", "y"}, {"amplitude", 20}, {"period", 40}}}}}
        .dump();
}

template <class F>
double median_ms(int runs, F&& run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    std::vector<std::string> const bones = {"head", "body", "left_arm", "right_arm", "left_leg", "right_leg", "head", "body"};
    std::vector<std::shared_ptr<ItemModel const>> items;
    std::string largest;
    for (std::size_t i = 0; i < bones.size(); ++i) {
        largest = largest_item(fmt::format("item{}", i), bones[i]);
        auto model = validate_item(largest);
        if (!model) {
            fmt::print(stderr, "the benchmark's item is refused: {}\n", model.error().text);
            return 2;
        }
        items.push_back(std::make_shared<ItemModel const>(std::move(*model)));
    }
    ModelNode player = player_model(false);
    Texture skin{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 200)};
    double render = median_ms(200, [&] {
        auto parts = outfit_scene(player, skin, items, 7);
        auto image = preview_camera(parts, 300, 420, {30, 10, 1});
        if (image.empty()) std::abort();
    });
    double check = median_ms(200, [&] {
        if (!validate_item(largest)) std::abort();
    });
    fmt::print("render_preview 300x420, 8 items: {:.3f} ms (median of 200; at most 4 ms)\n", render);
    fmt::print("validate_item of the largest file ({} bytes): {:.3f} ms (median of 200; at most 1 ms)\n", largest.size(), check);
    return render <= 4 && check <= 1 ? 0 : 1;
}
