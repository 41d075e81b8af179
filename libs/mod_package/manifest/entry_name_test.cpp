#include "mod_package/manifest/entry_name.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::mod_package::manifest {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view s_device = "no part of an entry name may be a Windows device name";
constexpr std::string_view s_parts = "entry names have no empty, `.` or `..` parts";
constexpr std::string_view s_relative = "entry names are relative and separated by `/`";
constexpr std::string_view s_ending = "no part of an entry name may end in a dot or space, which Windows drops";

TEST(EntryName, RefusesNamesThatDoNotTravel) {
    struct Case {
        std::string name;
        std::string_view message;  // empty: accepted
    } cases[] = {
        {"CON/readme.txt", s_device},
        {"con.txt", s_device},
        {"Aux.tar.gz", s_device},
        {"lpt9.log", s_device},
        {"nul .txt", s_device},
        {" con", ""},
        {"com0", ""},
        {"com10", ""},
        {"console", ""},
        {"a//b", s_parts},
        {"a/", s_parts},
        {"/a", s_relative},
        {"./a", s_parts},
        {"a/../b", s_parts},
        {"", s_parts},
        {".hidden", ""},
        {"a.", s_ending},
        {"a ", s_ending},
        {"a.b", ""},
        {"C:/x", s_relative},
        {"a\\b", s_relative},
        {"caf\xc3\xa9/a:b", "entry names must be ASCII"},
        {"com\xc2\xb9", "entry names must be ASCII"},
        {"a~1.txt", "entry names may not hold `~`, which Windows short names use"},
        {std::string(255, 'a'), ""},
        {std::string(256, 'a'), "no part of an entry name may be longer than 255 bytes"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_entry_name(c.name).value_or(""), c.message);
    }
}

TEST(EntryName, ContentPathsAndSourceFiles) {
    EXPECT_EQ(check_asset_path("assets/example/con.json").value_or(""),
              "\"assets/example/con.json\": no part of an entry name may be a Windows device name; rename it");
    for (std::string_view path : {"assets/Example/a.png", "textures/a.png", "assets/x.png", "data/example", "assets/a/b."}) {
        SCOPED_TRACE(std::string(path));
        EXPECT_EQ(check_asset_path(path).value_or(""), "\"" + std::string(path) + "\" is not a plain assets/ or data/ path");
    }
    EXPECT_FALSE(check_asset_path("assets/example/x.png"));
    EXPECT_FALSE(check_asset_path("data/example/recipes/a-b_c.json"));

    for (std::string_view name : {"src/lib.rs", "src/a/b/c.toml", "build.rs", "README", "README.md", "LICENSE-MIT",
                                  "COPYING", "NOTICE", "Cargo.lock"}) {
        EXPECT_TRUE(is_source_file(name)) << name;
    }
    for (std::string_view name : {"readme.md", "docs/x.md", "src/x.txt", "a.rs", "src/target/x.rs", ".git/config"}) {
        EXPECT_FALSE(is_source_file(name)) << name;
    }
    EXPECT_TRUE(is_valid_mod_id("my_mod2"));
    EXPECT_FALSE(is_valid_mod_id("con"));
    EXPECT_FALSE(is_valid_mod_id("My-mod"));
    EXPECT_TRUE(is_native_code_entry("rust/src/lib.rs"));
    EXPECT_FALSE(is_native_code_entry("rusty/x"));
}

TEST(EntryName, KeepsProgramsOutOfContentMods) {
    testing::TempRoot temp;
    struct Case {
        std::string name;
        std::string bytes;
        fs::perms perms;
        std::string_view verdict;  // empty: accepted
    } cases[] = {
        {"tool.EXE", "text", fs::perms::owner_read, "executable"},
        {"run.txt", "text", fs::perms::owner_all, "executable"},
        {"sh.txt", "#!/bin/sh\n", fs::perms::owner_read, "executable"},
        {"mz.txt", "MZ\x90", fs::perms::owner_read, "executable"},
        {"elf.bin", "\x7f" "ELF", fs::perms::owner_read, "executable"},
        {"attr.rs", "#![no_std]", fs::perms::owner_read, ""},
        {"empty.txt", "", fs::perms::owner_read, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = temp.write(c.name, c.bytes);
        fs::permissions(path, c.perms);
        auto message = check_content_file(temp.path(), c.name);
        if (c.verdict.empty()) {
            EXPECT_FALSE(message) << *message;
        } else {
            EXPECT_EQ(message.value_or(""), c.name + ": unsupported executable file in a content mod");
        }
    }
    fs::create_symlink(temp.path() / "empty.txt", temp.path() / "link.txt");
    EXPECT_EQ(check_content_file(temp.path(), "link.txt").value_or(""), "link.txt: unsupported file type in a content mod");
    EXPECT_EQ(check_content_file(temp.path(), "gone.txt").value_or(""), "gone.txt: No such file or directory");
}

TEST(EntryName, ClassifiesAPackageFileByTypeNameBitsAndFirstBytes) {
    struct Case {
        std::string name;
        std::uint32_t mode;
        std::string bytes;
        PackageFileKind kind;
    } cases[] = {
        {"assets/m/lang/en_us.json", 0100644, "{}", PackageFileKind::DataFile},
        {"libgame.so", 0100644, "text", PackageFileKind::Executable},
        {"libgame.so.1", 0100644, "text", PackageFileKind::DataFile},
        {"a\\b\\tool.Dll", 0100644, "text", PackageFileKind::Executable},
        {"a\\b.exe\\notes.txt", 0100644, "text", PackageFileKind::DataFile},
        {"two.bin", 0100644, "MZ", PackageFileKind::Executable},
        {"empty", 0100644, "", PackageFileKind::DataFile},
        {"attr.rs", 0100644, "#![x]", PackageFileKind::DataFile},
        {"run.txt", 0100755, "text", PackageFileKind::Executable},
        {"folder", 0040755, "", PackageFileKind::UnsupportedFileType},
        {"link", 0120777, "", PackageFileKind::UnsupportedFileType},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classify_package_file(c.name, c.mode, c.bytes), c.kind);
    }
}

}  // namespace
}  // namespace varneth::mod_package::manifest
