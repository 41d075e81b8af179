// The command line's small records and lookups: JSON forms, hosted servers and
// withdrawals found by what the user gives, the taken-name hint and the loader a copied
// instance keeps, and a file error's wording.
#include "cli/records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/instance_command.hpp"
#include "cli/other_instances_command.hpp"
#include "game/instances/lookup.hpp"

namespace varneth::cli {
namespace {

using nlohmann::ordered_json;

// Compares whole dumped strings, so a reordered key fails as surely as a wrong value. The empty
// list must still give an array, "[]", not null.
TEST(CliRecords, JsonFormsKeepTheirOrderAndLeaveOutWhatIsUnset) {
    EXPECT_EQ(loader_json({instances::LoaderKind::Neoforge, "21.4.1"}).dump(), R"({"kind":"neoforge","version":"21.4.1"})");
    EXPECT_EQ(listed_json({"0.16.9", false}).dump(), R"({"version":"0.16.9","stable":false})");
    EXPECT_EQ(internal_uses_json({}).value(), "[]");
    EXPECT_EQ(internal_uses_json({{"p", "struct", "unix", "sig", "h", true}}).value(),
              R"([{"path":"p","kind":"struct","cfg":"unix","signature":"sig","hash":"h","shape_only":true}])");
}

// The entries overlap on purpose: two share the name Lobby, and the last is named like the first
// one's folder, so both the order of entries and the precedence of names are put to the test.
TEST(CliRecords, HostedServerByNameOrFolder) {
    std::vector<hosted_servers::ServerEntry> entries{
        {"Lobby", "/srv/one", std::nullopt},
        {"Lobby", "/srv/two", std::nullopt},
        {"Creative", "/srv/three", "example.org"},
        {"/srv/one", "/srv/four", std::nullopt},
    };
    // The working directory belongs to the whole process, so it is saved here and put back at the
    // end; otherwise later tests would run from "/".
    auto before = std::filesystem::current_path();
    std::filesystem::current_path("/");
    struct Case {
        std::string argument;
        std::optional<std::string> found;
    };
    for (auto const& each : std::vector<Case>{
             {"Lobby", "/srv/one"},
             // A later entry named like an earlier entry's folder is found by its name.
             {"/srv/one", "/srv/four"},
             {"/srv/three", "/srv/three"},
             {"/srv//three/", "/srv/three"},
             {"lobby", std::nullopt},
             {"/srv", std::nullopt},
             // Read from the working directory, "/" here.
             {"srv/three", "/srv/three"},
             {"srv/x/../one/", "/srv/one"},
             {"srv", std::nullopt},
         }) {
        SCOPED_TRACE(each.argument);
        auto found = find_hosted_server(entries, each.argument);
        // Compares folders, not names, because only the folder tells the two Lobby entries apart.
        EXPECT_EQ(found ? std::optional(found->dir.string()) : std::nullopt, each.found);
    }
    std::filesystem::current_path(before);
}

// Covers both kinds of withdrawal: one bound to a digest and one without, which must match
// whatever digest is given.
TEST(CliRecords, RevocationOfAFile) {
    mod_package::index::Index index;
    // The digest is stored in capitals while the cases below give it in small letters, so a match
    // shows that the digest's case is ignored. "Glow" finding nothing shows that the id's case is
    // not.
    index.revoked = {
        {"glow", "ABCDEF", "leaks the save folder", "2026-01-02"},
        {"dust", std::nullopt, "every file", "2026-01-03"},
    };
    struct Case {
        std::string id;
        std::string hash;
        std::optional<std::string> reason;
    };
    // The doubled marker needs the loop in find_revocation: dropping it once would leave
    // "SHA-256:abcdef", which equals no stored digest. "abcdee" differs in its last digit only.
    for (auto const& each : std::vector<Case>{
             {"glow", "abcdef", "leaks the save folder"},
             {"glow", "SHA-256:abcdef", "leaks the save folder"},
             {"glow", "SHA-256:SHA-256:abcdef", "leaks the save folder"},
             {"glow", "abcdee", std::nullopt},
             {"Glow", "abcdef", std::nullopt},
             {"dust", "anything", "every file"},
         }) {
        SCOPED_TRACE(each.id + " " + each.hash);
        auto found = find_revocation(each.id, each.hash, index);
        EXPECT_EQ(found ? std::optional(found->reason) : std::nullopt, each.reason);
    }
}

// The hint is added only when the message is exactly the taken-name sentence for the same name;
// otherwise the message must come back unchanged.
TEST(CliRecords, RenameHintOnlyForTheTakenNameSentence) {
    auto taken = instances::instance_name_taken_error("Survival");
    EXPECT_EQ(with_rename_hint("Survival", taken, "--as"),
              "There is already an instance called Survival. Choose another name. (`--as NAME`)");
    // Three near misses: the right sentence with its final full stop swapped for "!", the right
    // sentence about another instance, and an unrelated copy error. The first would slip through a
    // comparison by prefix, the second through one that ignored the name.
    for (auto const& message : {taken.substr(0, taken.size() - 1) + "!", instances::instance_name_taken_error("Other"),
                                std::string("Could not copy /x: /x/y: not a file or a folder")}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(with_rename_hint("Survival", message, "--as"), message);
    }
}

// The source launcher's loader is a pair of free text, kind and version, while the choice is a
// typed Loader, so a kind may have no counterpart.
TEST(CliRecords, LoaderKeptByACopy) {
    struct Case {
        std::optional<std::pair<std::string, std::string>> loader;
        std::optional<instances::Loader> choice;
    };
    // "NeoForge" must be recognised despite its capitals, and the version must pass through
    // unchanged. An unknown kind such as "liteloader" gives no choice, the same as having no
    // loader at all.
    for (auto const& each : std::vector<Case>{
             {std::nullopt, std::nullopt},
             {std::pair{"fabric", "0.16.9"}, instances::Loader{instances::LoaderKind::Fabric, "0.16.9"}},
             {std::pair{"NeoForge", "21.4.1"}, instances::Loader{instances::LoaderKind::Neoforge, "21.4.1"}},
             {std::pair{"liteloader", "1.12.2"}, std::nullopt},
         }) {
        SCOPED_TRACE(each.loader ? each.loader->first : "none");
        // Only the name and the loader are set; the remaining fields keep their defaults.
        instances::OtherInstance other{.name = "X", .loader = each.loader};
        EXPECT_EQ(other_loader_choice(other), each.choice);
    }
}

}  // namespace
}  // namespace varneth::cli
