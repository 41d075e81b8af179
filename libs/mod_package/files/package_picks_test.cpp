// The per-item picks over lists of packages: installed rows, enabled packages,
// WebAssembly packages and the packing of a bundle's native mods.
#include "mod_package/files/package_picks.hpp"

#include <gtest/gtest.h>

#include "mod_package/files/package_layout.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_package::files {
namespace {

namespace fs = std::filesystem;

// Used for both revision fields of the [native] table, so the two agree in each native fixture.
std::string const s_picks_revision(40, 'a');

// A valid manifest with no code table, which makes its package plain content. It ends while still
// at the top level of the TOML, so a test may append either a stray key such as "unknown = 1" or a
// whole table such as [native].
std::string content(std::string const& id) {
    return "id = \"" + id + "\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\n"
           "capabilities = [\"registries\"]\n";
}

std::string native(std::string const& id) {
    return content(id) + "[native]\ngame = \"1.21\"\nvarneth = \"" + s_picks_revision + "\"\nmixins = \"" + s_picks_revision +
           "\"\n";
}

// Writes the three files a native mod folder is made of here: the manifest with its [native]
// table, a Cargo.toml and one source file. The packing test relies on check_package_layout
// accepting the result.
void write_native(testing::TempRoot& temp, std::string const& folder, std::string const& id) {
    temp.write(folder + "/varneth-mod.toml", native(id));
    temp.write(folder + "/Cargo.toml", "[package]\nname = \"" + id + "\"\n");
    temp.write(folder + "/src/lib.rs", "pub fn a() {}\n");
}

// The kind follows from which code tables the manifest holds: none is Content, [wasm] alone is
// Wasm, and [native] decides as soon as it is there.
TEST(PackagePicks, KindOfAManifest) {
    manifest::Manifest plain;
    EXPECT_EQ(code_kind(plain), CodeKind::Content);
    manifest::Manifest wasm;
    wasm.wasm = manifest::Wasm{};
    EXPECT_EQ(code_kind(wasm), CodeKind::Wasm);
    // With both tables set the answer is Native, so [native] has to be looked at before [wasm].
    manifest::Manifest both = wasm;
    both.native = manifest::Native{};
    EXPECT_EQ(code_kind(both), CodeKind::Native);

    struct Case {
        std::string path;
        bool native;
    };
    // An entry counts as native when something follows "varneth-native-mods/". The bare folder
    // name, with or without its slash, is no entry, and "varneth-native-modsx/y" shares the
    // letters but not the folder.
    for (auto const& each : std::vector<Case>{{"varneth-native-mods/x", true},
                                              {"varneth-native-mods/", false},
                                              {"varneth-native-mods", false},
                                              {"varneth-native-modsx/y", false},
                                              {"varneth-mods/x.vmod", false}}) {
        SCOPED_TRACE(each.path);
        EXPECT_EQ(is_native_mods_entry(each.path), each.native);
    }
}

TEST(PackagePicks, DescribesEveryInstalledEntry) {
    testing::TempRoot temp;
    auto home = temp.path() / "home";
    temp.write("home/varneth-mods/good/varneth-mod.toml", content("good"));
    // The extra key is one the manifest rules don't know, so this package fails its check while
    // the one beside it passes.
    temp.write("home/varneth-mods/bad/varneth-mod.toml", content("bad") + "unknown = 1\n");
    // mod.gone is switched on although no package of that key exists, and the key "other" used
    // below is not listed. The enabled column therefore has to come from this list, not from what
    // lies on disk.
    temp.write("home/varneth-mods.txt", "mod.good:true\nmod.bad:true\nmod.gone:true\n");
    // A plain file stands where the folder would be, so nothing can exist below it. The row for
    // varneth-native-mods/missing must still come out as Native.
    temp.write("home/varneth-native-mods", "not even a folder");

    // Supplies the warning for an entry, or nothing. Passing it in lets the case with
    // old_native_format set show that a warning ends up as the row's note while the kind stays
    // known.
    auto old_format = [](ListedPackageEntry const& entry) -> std::optional<std::string> {
        if (entry.old_native_format) {
            return "Made for the old native mod format";
        }
        return std::nullopt;
    };
    struct Case {
        ListedPackageEntry entry;
        std::optional<CodeKind> kind;
        bool enabled;
        std::optional<std::string> note;
        std::optional<std::string> icon;
    };
    std::vector<Case> cases{
        // Passed the listing's check, no warning: no note, its icon shown.
        {{.install_path = "varneth-mods/good", .key = "good", .icon = "png"}, CodeKind::Content, true, {}, "png"},
        // Failed: no kind, the listing's message as the note, no icon.
        {{.install_path = "varneth-mods/bad", .key = "bad", .layout_message = "varneth-mod.toml: unknown field"},
         std::nullopt, true, "varneth-mod.toml: unknown field", std::nullopt},
        // A warning wins over the message; it keeps the icon.
        {{.install_path = "varneth-mods/good", .key = "good", .icon = "png", .old_native_format = true},
         CodeKind::Content, true, "Made for the old native mod format", "png"},
        // Below the native mods folder: native without a check, even when nothing is there.
        {{.install_path = "varneth-native-mods/missing", .key = "gone"}, CodeKind::Native, true, {}, {}},
        // The folder's own name is checked like any other path.
        {{.install_path = "varneth-native-mods", .key = "other"}, std::nullopt, false, {}, {}},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.entry.install_path);
        auto row = describe_installed_entry(home, each.entry, old_format);
        EXPECT_EQ(row.kind, each.kind);
        EXPECT_EQ(row.enabled, each.enabled);
        EXPECT_EQ(row.note, each.note);
        EXPECT_EQ(row.icon, each.icon);
        // The row's own key is filled in only when a kind was found. The "bad" package shows the
        // difference: it is still reported as enabled, looked up by the entry's key, yet its row
        // carries no key.
        EXPECT_EQ(row.key, each.kind ? std::optional(each.entry.key) : std::nullopt);
        EXPECT_EQ(row.entry.install_path, each.entry.install_path);
    }
}

// The four folders are refused for different reasons: valid content, a manifest with an unknown
// field, a native mod, and a path where nothing was written. Each has to give an empty answer
// rather than an error.
TEST(PackagePicks, KeepsOnlyWasmPackages) {
    testing::TempRoot temp;
    auto mods = temp.path() / "varneth-mods";
    temp.write("varneth-mods/plain/varneth-mod.toml", content("plain"));
    temp.write("varneth-mods/broken/varneth-mod.toml", content("broken") + "unknown = 1\n");
    write_native(temp, "varneth-mods/code", "code");
    // Content and native packages alike are no WebAssembly packages.
    for (auto const* folder : {"plain", "broken", "code", "missing"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(keep_wasm_package(mods / folder));
    }
}

TEST(PackagePicks, PacksFoundModsUntilTheFirstFailure) {
    testing::TempRoot temp;
    std::vector<FoundMod> found;
    for (auto const* id : {"first", "second", "third"}) {
        write_native(temp, std::string("bundle/") + id, id);
        auto folder = temp.path() / "bundle" / id;
        auto package = check_package_layout(folder);
        ASSERT_TRUE(package) << package.error();
        found.push_back({.package = *package, .folder = folder});
    }
    std::vector<std::string> stored;
    // Stands in for the disk: it accepts one package and refuses every later call. The name it
    // returns counts what is stored, so the first package becomes "1.vmod".
    std::function<Result<std::string>(std::string const&)> store = [&](std::string const& bytes)
        -> Result<std::string> {
        if (stored.size() == 1) {
            return fail("disk full");
        }
        stored.push_back(bytes);
        return std::to_string(stored.size()) + ".vmod";
    };
    std::optional<std::string> failure;
    std::vector<std::string> records;
    // "first" is stored and recorded. "second" finds one package already stored and gets "disk
    // full", which ends the loop before "third" is packed. Records made before a failure are kept.
    for (auto const& each : found) {
        auto record = pack_found_mod(each, store);
        if (!record) {
            failure = record.error();
            break;
        }
        records.push_back(*record);
    }
    EXPECT_EQ(records, std::vector<std::string>{"1.vmod"});
    // The store said only "disk full", so the mod's id in front is put there by pack_found_mod.
    EXPECT_EQ(failure, "second: disk full");
    EXPECT_EQ(stored.size(), 1u);
    // The store must receive exactly the bytes that packing the folder gives, which also requires
    // that packing an unchanged folder twice gives the same bytes.
    EXPECT_EQ(stored[0], pack_package_folder(found[0].folder).value());

    // A folder that no longer packs names its mod too.
    temp.write("bundle/third/src/Lib.rs", "pub fn b() {}\n");
    // The folder passed its check earlier and changed since, so packing has to look at the names
    // again. The store would answer "disk full" by now; getting the duplicate path instead shows
    // that packing fails before the store is asked.
    EXPECT_EQ(pack_found_mod(found[2], store).error(), "third: duplicate package path, ignoring case: src/lib.rs");
}

}  // namespace
}  // namespace varneth::mod_package::files
