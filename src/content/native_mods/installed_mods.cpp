/*
 * Turns the mod packages of an instance into plain source folders for a native build.
 * list_native_packages supplies the sorted candidates; gather_instance_native_mods checks the mods
 * folder, empties the staging folder, then takes the packages one by one and stops at the first
 * error. Whether a mod is on is asked from the instance's mods list by the id in the package, not
 * by file name. A failure partway leaves the files written so far in staging, and the next call
 * clears them.
 */
#include "content/native_mods/installed_mods.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/native_mod_folders.hpp"
#include "mod_package/files/package_files.hpp"
#include "mod_package/files/package_roots.hpp"
#include "mod_package/native/native_crates.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

namespace fs = std::filesystem;

namespace {

// A stored name the package reader let through still lands inside the mod's folder.
bool stays_inside(std::string_view name) {
    fs::path path(name);
    // An absolute name has to be refused, because joining it with "/" would replace the staging
    // path altogether.
    if (name.empty() || path.has_root_path()) {
        return false;
    }
    // Compares whole path parts: "a/../b" is refused although it would end up inside, while "a..b"
    // is an ordinary name and passes.
    return std::ranges::none_of(path, [](fs::path const& part) { return part == ".."; });
}

}  // namespace

std::vector<fs::path> list_native_packages(fs::path const& instance) {
    std::vector<fs::path> packages;
    std::error_code error;
    // A missing folder sets the error at once, so the loop doesn't run and the list stays empty.
    for (fs::directory_iterator it(instance / "varneth-native-mods", error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".vmod") {
            packages.push_back(it->path());
        }
    }
    // Directory order is arbitrary; sorting makes the order of copying, and which error comes
    // first, the same on each run.
    std::ranges::sort(packages);
    return packages;
}

void leave_out_old_native_mods(fs::path const& instance) {
    for (auto const& package : list_native_packages(instance)) {
        if (mod_package::native::package_has_native_code(package)) {
            log_build_warning(i18n::tr_with("{file} is a native mod in the old format and is left out of this build: it "
                                            "needs a version made for the new SDK.",
                                            {{"file", package.string()}}));
        }
    }
}

Result<fs::path> gather_instance_native_mods(fs::path const& instance, fs::path const& staging) {
    // The set is judged whole before anything is copied: a broken package in either
    // mods folder, native state, or a native mod on a WebAssembly one stops here.
    TRY(check_native_mod_folders(instance / "varneth-native-mods"));
    {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    }
    std::size_t counted = 0;
    // Two packages of one id would be written into one folder, each over the other.
    std::set<std::string> seen;
    for (auto const& path : list_native_packages(instance)) {
        auto package = mod_package::files::open_package_file(path);
        // A package that doesn't open has three possible ends: old native mods are skipped,
        // [[inject]] mods are refused only if turned on, and anything else is an error.
        if (!package) {
            // Skipped without a word here, as leave_out_old_native_mods gives the warning for
            // these.
            if (mod_package::native::package_has_native_code(path)) {
                continue;
            }
            auto inject = mod_package::files::legacy_inject_mod_id(path);
            if (!inject) {
                return fail("{}: {}", path.string(), package.error());
            }
            if (mod_package::files::read_mods_list(instance, *inject)) {
                return fail(i18n::tr_with("{id} ({file}) uses [[inject]], which was removed: turn it off, or install a "
                                          "version that listens through a typed hook.",
                                          {{"id", *inject}, {"file", path.string()}}));
            }
            continue;
        }
        auto const& id = package->package.manifest.id;
        // Comes before the duplicate check, so two packages sharing an id that is turned off don't
        // stop the build.
        if (!mod_package::files::read_mods_list(instance, id)) {
            continue;
        }
        if (!seen.insert(id).second) {
            return fail(i18n::tr_with("Duplicate native mod id {id}.", {{"id", id}}));
        }
        for (auto const& [name, bytes] : package->files) {
            // Tested before the path is built, so no folder is created for a refused name.
            if (!stays_inside(name)) {
                return fail("{}: {} names a place outside its folder", path.string(), name);
            }
            auto file = staging / id / name;
            std::error_code error;
            fs::create_directories(file.parent_path(), error);
            if (error) {
                return fail("{}: {}", file.parent_path().string(), error.message());
            }
            auto written = base::write_file_atomic(file, bytes);
            if (!written) {
                return fail(written.error());
            }
        }
        ++counted;
    }
    // Counts packages, not files. Returning before the folder is created below means that a run
    // with nothing turned on leaves no staging folder.
    if (counted == 0) {
        return fail(i18n::tr_with("No native mod is turned on in {folder}: install one from the Mods page first.",
                                  {{"folder", (instance / "varneth-native-mods").string()}}));
    }
    std::error_code error;
    // Needed when the packages taken hold no files, since the loop creates folders only for files
    // it writes.
    fs::create_directories(staging, error);
    if (error) {
        return fail(error.message());
    }
    return staging;
}

// Kept apart from the checked folder because gathering empties its target first: sharing one would
// let planning wipe what a build is reading.
fs::path installed_incoming_folder() {
    return native_folder() / "installed.incoming";
}

fs::path installed_checked_folder() {
    return native_folder() / "installed.checked";
}

Result<fs::path> stage_instance_native_mods(fs::path const& instance) {
    return gather_instance_native_mods(instance, installed_incoming_folder());
}

}  // namespace varneth::native_mods
