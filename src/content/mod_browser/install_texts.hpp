// Texts that word the results of installing content and of porting a Java modpack:
// the message after a pack was installed, the capability lines of a mod from
// Varneth's own index, the summary of how a port's jars were obtained, and the lines
// that say how much of a port is done.
// Thread rule: pure functions (translations are read-only).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mod_package/index/index.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::mod_browser {

enum class ContentKind { ResourcePack, Modpack, Mod, ShaderPack, DataPack };
enum class ContentSource { Modrinth, CurseForge, VarnethIndex };
// What a version of Varneth's own index may do, as the index names it.
using Capability = mod_package::index::Capability;
// How the port's fetch obtained a jar, as `fetch.json` records it.
using JarOutcome = port_pack::FetchHow;

struct CoverageCounts {
    std::uint64_t total = 0;
    std::uint64_t carried = 0;
    std::uint64_t partial = 0;
    std::uint64_t ready = 0;
    std::uint64_t blocked = 0;
    std::uint64_t later = 0;
};

// Only a shader pack from Modrinth is pointed at the shader menu; every other pack at
// the resource pack menu.
std::string installed_pack_message(ContentKind kind, ContentSource source, std::string const& names);

// "May {what}" for each capability, appended to `lines`.
void capability_lines(std::span<Capability const> capabilities, std::vector<std::string>& lines);

// "Jars: 3 downloaded, 1 already here." in the outcomes' fixed order; nothing for none.
std::optional<std::string> modpack_jar_summary(std::span<port_pack::FetchOutcome const> outcomes);

// Zero to three lines on how much of a port is done. The counts are given by the
// caller until pack porting computes them.
std::vector<std::string> port_coverage_lines(CoverageCounts const& counts);

// A progress reporter: a text and a fraction from 0 to 1.
using ProgressReporter = std::function<void(std::string const& text, float fraction)>;

// The progress callback while the mod `name` is checked: each fraction goes to the
// reporter unchanged with "Checking {name}".
std::function<void(float)> checking_progress(ProgressReporter reporter, std::string name);

}  // namespace varneth::mod_browser
