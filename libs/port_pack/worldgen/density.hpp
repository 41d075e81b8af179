// Density functions and noises of a data pack, from the older layout into 26.3's:
// the scan of the facts the whole pack shares (its functions, the cells its noise
// settings interpolate over, its biomes), the test whether a function depends on y,
// the rewrite of one function and of a spline, named function files with their cell,
// and noise definitions with their base amplitude.
//
// The rewrites follow the nesting of the input, which comes only through the
// 128-level parse of pack files, and never follow references, so cycles among named
// functions cannot make them loop.
// Thread rule: pure functions; a context belongs to one pack's upgrade.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "port_pack/worldgen/upgrade_report.hpp"

namespace varneth::port_pack::worldgen {

// Across and high, in blocks; ordered by the first, then the second.
using CellSize = std::pair<std::int64_t, std::int64_t>;

inline constexpr CellSize k_default_cell{4, 8};

struct DensityContext {
    std::int64_t cell_xz = 4;
    std::int64_t cell_y = 8;
    // Point into the files the scan was given, which outlive the context.
    std::map<std::string, Json const*> pack_functions;
    std::map<std::string, std::set<CellSize>> cells_by_function;
    std::set<CellSize> all_cells;
    std::map<std::string, Json> extracted_functions;
    std::map<std::string, Json> material_rules;
    std::set<std::string> pack_biomes;
    // How many dimensions' inline noise settings were rewritten so far.
    std::size_t inline_settings = 0;
    // The y test's answers for named functions whose test met no cycle, which are the
    // same on every path and so hold for the whole pack.
    mutable std::map<std::string, bool> y_answers;
};

// The pack's JSON files by their path inside the pack, which must outlive the context
// (it points into the density functions). Only the path of a biome file is read.
DensityContext scan_worldgen(std::map<std::string, Json> const& files);

void collect_pack_functions(std::map<std::string, Json const*> const& pack_functions, Json const& value,
                            std::set<std::string>& visited);

// The cell of a noise settings' "noise" object: its sizes times 4, or 4 by 8.
CellSize cell_of_noise(Json const& noise);

// Whether the function, as written in the old layout, may change with y. Unknown
// references count as depending on y. Each named function's answer is kept for the
// rest of the call (and for the pack when its test met no cycle), so a diamond or a
// long chain of references costs each function once.
bool depends_on_y(DensityContext const& context, Json const& function);

Json upgrade_density_function(DensityContext const& context, Json const& function, UpgradeReport& report);
Json upgrade_spline(DensityContext const& context, Json const& spline, UpgradeReport& report);
// A spline's points, each point's value upgraded as a spline (a nested spline thereby
// by the same rules); a point that is no object or holds no value is kept as it is.
Json upgrade_spline_points(DensityContext const& context, Json const& points, UpgradeReport& report);

// A density-function file: its cell chosen from the noise settings that reach it,
// then rewritten. Leaves that cell in the context.
Json upgrade_named_density_function(DensityContext& context, std::string const& id, Json const& function,
                                    UpgradeReport& report);

// A noise definition ("firstOctave", "amplitudes") in 26.3's form; more than 32
// octaves or a negative amplitude leave it as it is, with one caveat.
Json upgrade_noise(Json const& noise, UpgradeReport& report);
// An object through upgrade_noise; a noise id or anything else copied.
Json upgrade_noise_value(Json const& value, UpgradeReport& report);
double noise_base_amplitude(std::span<double const> amplitudes);

// One scaled copy of the noise per rarity factor of a weird scaled sampler.
std::vector<Json> rarity_branches(std::span<double const> factors, Json const& noise);

}  // namespace varneth::port_pack::worldgen
