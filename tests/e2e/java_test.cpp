// Java runtimes and mod loaders as a user meets them on the command line, against
// Mojang's runtime service and the Fabric meta service in miniature over HTTPS.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "base/process.hpp"
#include "support/canned_server.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth {
namespace {

using nlohmann::ordered_json;
using testing::TempRoot;

base::CapturedRun launcher(std::vector<std::string> args) {
    return base::run_capture({.program = testing::built_program("varneth-launcher"), .args = std::move(args)}).value();
}

std::string sha1(std::string const& bytes) {
    return base::digest_hex(base::DigestKind::Sha1, bytes);
}

class JavaCommands : public ::testing::Test {
protected:
    void SetUp() override {
        testing::trust_test_ca(root.env());
        for (char const* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
            root.env().unset(name);
        }
        root.env().set("VARNETH_ENDPOINT_MOJANG_METADATA", server.base_url());
        root.env().set("VARNETH_ENDPOINT_FABRIC_META", server.base_url() + "/fabric/v2");
        root.env().set("JAVA_HOME", "");
        root.env().set("PATH", "/nowhere");
    }

    ordered_json file(std::string const& name, std::string const& bytes) {
        server.reply("/files/" + name, bytes);
        return ordered_json{{"type", "file"},
                            {"downloads",
                             {{"raw", {{"url", server.base_url() + "/files/" + name}, {"sha1", sha1(bytes)}, {"size", bytes.size()}}}}}};
    }

    TempRoot root;
    testing::CannedServer server{testing::LoopbackServer::https()};
};

TEST_F(JavaCommands, InstallMojangsJava) {
    ordered_json files;
    files["release"] = file("release", "JAVA_VERSION=\"17.0.8\"\n");
    files["bin/java"] = file("java", "#!/bin/sh\n");
    files["bin/java"]["executable"] = true;
    files["lib/libjli.so"] = file("jli", "elf");
    std::string manifest = ordered_json{{"files", files}}.dump();
    server.reply("/manifest.json", manifest);
    ordered_json index = {{"linux",
                           {{"java-runtime-gamma",
                             {{{"manifest", {{"url", server.base_url() + "/manifest.json"}, {"sha1", sha1(manifest)}}},
                               {"version", {{"name", "17.0.8"}}}}}}}}};
    server.reply("/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json", index.dump());

    auto installed = launcher({"java", "install", "17"});
    ASSERT_EQ(installed.status.code, 0) << installed.stderr_text;
    std::string home = (root.launcher_home() / "minecraft/runtime/java-runtime-gamma/linux/java-runtime-gamma").string();
    EXPECT_TRUE(installed.stderr_text.starts_with("Downloading Minecraft's Java 17.0.8 from Mojang (3 files)\n"))
        << installed.stderr_text;
    EXPECT_EQ(installed.stdout_text, "Java 17.0.8 is ready: " + home + "\n");
    auto listed = launcher({"java"});
    EXPECT_EQ(listed.status.code, 0) << listed.stderr_text;
    EXPECT_TRUE(listed.stdout_text.starts_with("Java 17.0.8  (Mojang's, downloaded by Varneth)\n  " + home + "\n"))
        << listed.stdout_text;

    auto unknown = launcher({"java", "install", "11"});
    EXPECT_EQ(unknown.status.code, 1);
    EXPECT_EQ(unknown.stderr_text,
              "error: Mojang has no Java 11. Known: 8 (jre-legacy), 16 (java-runtime-alpha), 17 (java-runtime-gamma), "
              "21 (java-runtime-delta), 25 (java-runtime-epsilon).\n");
}

TEST_F(JavaCommands, JavaInstanceLoaderAndWindow) {
    root.write("launcher/instances.json", R"({"instances": {"mc": {"name": "MC", "java": {"minecraft": "1.21"}}}})");
    root.write("varneth/instances/mc/options.txt", "");
    server.reply("/fabric/v2/versions/loader/1.21",
                 R"([{"loader":{"version":"0.15.11","stable":true}},{"loader":{"version":"0.16.0-beta.1","stable":false}}])");

    auto listed = launcher({"instance", "loader", "MC", "fabric", "--list"});
    EXPECT_EQ(listed.status.code, 0) << listed.stderr_text;
    EXPECT_EQ(listed.stdout_text, "0.16.0-beta.1  (beta)\n0.15.11\n");

    auto set = launcher({"instance", "loader", "MC", "Fabric"});
    EXPECT_EQ(set.status.code, 0) << set.stderr_text;
    EXPECT_NE(set.stdout_text.find("Minecraft 1.21 (Java Edition) with Fabric 0.15.11"), std::string::npos) << set.stdout_text;
    auto none = launcher({"instance", "loader", "MC", "NONE"});
    EXPECT_EQ(none.stderr_text, "error: No mod loader NONE: fabric, quilt, forge or neoforge.\n");

    auto window = launcher({"instance", "java", "MC", "--window", "0x720"});
    EXPECT_EQ(window.stderr_text, "error: 0x720 isn't a window size: 1280x720, or default.\n");
    auto sized = launcher({"--json", "instance", "java", "MC", "--window", " 1280 X 720 "});
    EXPECT_EQ(nlohmann::json::parse(sized.stdout_text)["java"]["window"], nlohmann::json::array({1280, 720}));
    auto varneth = launcher({"instance", "java", "varneth"});
    EXPECT_EQ(varneth.stderr_text, "error: varneth is a Varneth instance: Varneth is not a Java program.\n");
}

}  // namespace
}  // namespace varneth
