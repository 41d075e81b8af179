// Java runtimes: the Java homes already on this computer, and Mojang's builds of a
// runtime component downloaded into the game data's "runtime" folder. Also what a
// Minecraft: Java Edition instance asks of Java (a major version and Mojang's component
// for it), how a Java home is described from its "release" file, and the choice among
// the named home, the downloaded runtimes and the computer's own.
// Guarantees: every path of a runtime manifest is checked before anything is fetched,
// every file is checked by size and SHA-1 before it lands under its name, and a link
// may point inside the runtime folder only; removing what stands at a link's path
// never follows a link. A partly installed runtime stays on disk and a later install
// goes on from it.
// Thread rule: any plain thread (never the downloader's network thread); calls block.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "services/downloads/context.hpp"
#include "game/java/pinned_files.hpp"
#include "game/java/version_document.hpp"

namespace varneth::minecraft {

namespace fs = std::filesystem;

using java::Fetcher;
using java::InstallProgress;

// What a game version asks of Java: one type with the version document's reader.
using java::JavaRequirement;

// One usable Java home.
struct JavaInstall {
    fs::path home;
    // The JAVA_VERSION of the home's release file, such as 17.0.8.
    std::string version;
    std::uint32_t major = 0;
    // Found on the computer or named by the user; clear for a runtime Varneth
    // downloaded from Mojang.
    bool system = false;
    bool operator==(JavaInstall const&) const = default;
};

enum class JavaSource { Mojang, System };

// Mojang's components by major, in the order they are listed to the user.
struct KnownRuntime {
    std::uint32_t major;
    std::string_view component;
};
std::vector<KnownRuntime> const& known_runtimes();

// (version, major) from the JAVA_VERSION line of <home>/release; nothing when
// unreadable or unparsable ("1.8.0_392" is 8, "17.0.8" is 17).
std::optional<std::pair<std::string, std::uint32_t>> read_java_release(fs::path const& home);

// The home when its release file reads and bin/java is a regular file.
std::optional<JavaInstall> describe_java_home(fs::path const& home, JavaSource source);

// A major of the table ("17" with blanks around) or a component name, exactly;
// "Mojang has no Java {text}. Known: 8 (jre-legacy), 16 (...), ...".
Result<JavaRequirement> parse_java_requirement(std::string_view text);

// The instance's named home (described as system, or "{home} is not a Java home (no
// release file or java)"), else the first downloaded runtime of the major, else the
// first system one; nothing when none fits.
Result<std::optional<JavaInstall>> pick_java(JavaRequirement const& requirement, std::optional<fs::path> const& named,
                                             std::vector<JavaInstall> const& installed,
                                             std::vector<JavaInstall> const& system);

// Where the search for installed Java homes looks; `system_java_search` fills it from
// JAVA_HOME, PATH, the usual JDK folders and the user's JDK folders.
struct JavaSearch {
    std::optional<std::string> java_home;
    std::optional<std::string> path;
    std::vector<fs::path> roots;
};
JavaSearch system_java_search();

// The Java homes the search finds, in search order, each real path once, described
// as system homes.
std::vector<JavaInstall> find_installed_javas(JavaSearch const& search);

// How a runtime install reaches Mojang: the metadata host (scheme and host), the
// fetcher for the index and manifest, and the shared downloader for the runtime's
// files and a game version's files.
struct RuntimeSource {
    std::string metadata;
    Fetcher fetch;
    downloads::DownloadContext context;
    std::atomic<bool> const* cancel = nullptr;
};

// The runtime source of the endpoint table and the shared downloader.
Result<RuntimeSource> standard_runtime_source();

// Installs Mojang's component under <root>/<component>/linux/<component>; that folder.
// The files come through the shared downloader, which checks each one's size and
// SHA-1, reports its progress once a second and skips a file already in place; its
// first failure ends the install.
Result<fs::path> install_java_runtime(std::string_view component, fs::path const& root,
                                      InstallProgress const& progress, RuntimeSource const& source);

// Whether a link at `link` (under `folder`) pointing to `target` stays inside `folder`.
bool link_stays_inside(fs::path const& folder, fs::path const& link, std::string_view target);

// Where a Mojang runtime install is put and what it needs of the system.
struct MojangJavaPlace {
    // The "runtime" folder of the game data.
    fs::path runtime_root;
    // The GNU C library's loader that Mojang's builds need.
    fs::path glibc_loader = "/lib64/ld-linux-x86-64.so.2";
};

// <launcher home>/minecraft/runtime.
fs::path java_runtime_dir();

// The runtimes Varneth downloaded into a runtime folder that describe as Java homes, in
// the runtime finder's order.
std::vector<JavaInstall> java_runtimes(fs::path const& folder);

// Installs the requirement's component and describes its home: "Mojang's Java needs
// glibc (...)" when the loader is missing (nothing is fetched then), "Mojang's
// {component} has no usable java" when the installed home does not describe.
Result<JavaInstall> install_mojang_java(JavaRequirement const& requirement, InstallProgress const& progress,
                                        MojangJavaPlace const& place, RuntimeSource const& source);

}  // namespace varneth::minecraft
