// Small item files for the tests: a PNG of a given size and format, encoded the way
// the service ships it, and a JSON item built around it.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace varneth::cosmetic_items::fixtures {

// The channels a fixture PNG stores.
enum class PngChannels { Rgba, GreyAlpha };

std::string base64(std::string const& bytes);

// A PNG whose every texel is `texel` (channels as the format has them).
std::string png_file(unsigned width, unsigned height, std::vector<unsigned char> texel = {255, 255, 255, 255},
                     PngChannels channels = PngChannels::Rgba);

nlohmann::json texture(unsigned width = 64, unsigned height = 64);
nlohmann::json cube(std::vector<float> origin = {0, 0, 0}, std::vector<float> size = {2, 2, 2});
nlohmann::json part(std::string name, nlohmann::json cubes);
nlohmann::json part(std::string name);

// A head item with one textured part of one cube.
nlohmann::json head_item();

}  // namespace varneth::cosmetic_items::fixtures
