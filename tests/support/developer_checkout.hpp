// A developer checkout for the developer-install tests: a real git repository with one
// commit holding the exporters manifest, a game program with its companions beside it,
// and a stand-in `cargo` whose release packager copies a ready package (with a valid
// exporter bundle) to the folder it is given.
// Thread rule: the test's thread; put `bin` first on PATH through the root's env.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/process.hpp"
#include "prepare/exporters.hpp"
#include "prepare/files.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::testing {

class DeveloperCheckout {
public:
    explicit DeveloperCheckout(TempRoot& root) : tools(root.path() / "bin") {
        checkout = root.path() / "checkout";
        root.write(checkout / "exporters" / "manifest.json", "{}");
        root.write(checkout / "src.txt", "source\n");
        git({"init", "-q"});
        git({"add", "."});
        git({"-c", "user.name=dev", "-c", "user.email=dev@example.org", "commit", "-qm", "first"});

        program = root.write(root.path() / "target" / "varneth-client",
                             std::string("\x7f" "ELF", 4) + std::string(20, '\0') + "varneth-game-executable;");
        for (auto name : {"varneth-ctl", "varneth-prepare", "varneth-server", "varneth-wasm-std.wasm"}) {
            root.write(root.path() / "target" / name, name);
        }

        auto made = root.path() / "made";
        root.write(made / "varneth-client", "packaged program");
        root.write(made / "research-lock.json", "{}");
        root.write(made / std::string(prepare::exporters::k_parity) / "A.java", "class A {}");
        root.write(made / "exporters" / "server" / "dev" / "varnethlab" / "parity" / "A.class", "A");
        auto manifest = prepare::pyjson::Value::object();
        manifest.insert("key", prepare::pyjson::Value::string(prepare::exporters::key(made).value()));
        manifest.insert("classes", prepare::exporters::outputs(made / "exporters").value());
        EXPECT_TRUE(prepare::write_json_file(made / "exporters" / "manifest.json", manifest).has_value());

        tools.add("cargo", "mkdir -p \"$8\" && cp -R " + shell_quote(made.string()) + "/. \"$8\"/");
        tools.put_first_on_path(root.env());
    }

    void git(std::vector<std::string> args) {
        auto run = base::run_capture({.program = "git", .args = std::move(args), .cwd = checkout});
        ASSERT_TRUE(run && run->status.succeeded()) << (run ? run->stderr_text : run.error());
    }

    std::string head() {
        auto run = base::run_capture({.program = "git", .args = {"rev-parse", "HEAD"}, .cwd = checkout});
        return run ? run->stdout_text.substr(0, 40) : "";
    }

    StandInPath tools;
    std::filesystem::path checkout;
    std::filesystem::path program;
};

}  // namespace varneth::testing
