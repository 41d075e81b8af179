/*
 * Gives tests a private folder tree and an environment that points into it. A ScopedEnv keeps the
 * first value it sees for each variable and puts it back on destruction; TempRoot joins one to a
 * fresh folder for a single test, while isolate_process_environment does the same for the whole
 * process.
 */
#include "support/temp_root.hpp"

#include "base/env.hpp"

#include <stdlib.h>

#include <cstdlib>

#include <fstream>
#include <stdexcept>

namespace varneth::testing {

ScopedEnv::~ScopedEnv() {
    for (auto const& [name, value] : m_saved) {
        // An empty optional means that the variable did not exist, which differs from an empty
        // value, so it is unset again.
        if (value) {
            base::set_env(name.c_str(), value->c_str());
        } else {
            base::unset_env(name.c_str());
        }
    }
}

void ScopedEnv::remember(std::string const& name) {
    // Only the value from before the first change counts. If X is "a" and is set to "b" and then
    // "c", saving again would restore "b".
    if (m_saved.contains(name)) {
        return;
    }
    m_saved[name] = base::env_raw(name.c_str());
}

void ScopedEnv::set(std::string const& name, std::string const& value) {
    remember(name);
    // Through the launcher's own lock: a worker of the test before may still read.
    base::set_env(name.c_str(), value.c_str());
}

void ScopedEnv::unset(std::string const& name) {
    remember(name);
    base::unset_env(name.c_str());
}

fs::path make_temp_folder(std::string const& prefix) {
    char const* tmp = ::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the X characters in place, so `pattern` holds the real folder name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    // Resolves symbolic links in the temporary path, so it compares equal to paths that other code
    // has resolved.
    return fs::canonical(pattern);
}

namespace {

void point_environment_at(ScopedEnv& env, fs::path const& root) {
    fs::create_directories(root / "home");
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "runtime");
    env.set("HOME", (root / "home").string());
    env.set("XDG_CONFIG_HOME", (root / "home/.config").string());
    env.set("XDG_DATA_HOME", (root / "home/.local/share").string());
    env.set("XDG_CACHE_HOME", (root / "home/.cache").string());
    env.set("XDG_STATE_HOME", (root / "home/.local/state").string());
    env.set("XDG_RUNTIME_DIR", (root / "runtime").string());
    env.set("VARNETH_LAUNCHER_HOME", (root / "launcher").string());
    env.set("VARNETH_HOME", (root / "varneth").string());
    env.unset("VARNETH_LAUNCHER_LOCATION_FILE");
}

}  // namespace

TempRoot::TempRoot() : m_path(make_temp_folder("varneth-test-")) {
    point_environment_at(m_env, m_path);
}

// The folder goes first; the environment is restored afterwards, when the member m_env is
// destroyed.
TempRoot::~TempRoot() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; give write access back before removal.
    for (auto it = fs::recursive_directory_iterator(m_path, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Links are skipped because changing permissions follows them and could reach outside the
        // root. The iterator enters a folder on the next increment, so access is granted just in
        // time.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(m_path, ignored);
}

fs::path TempRoot::write(fs::path const& relative, std::string const& bytes) {
    // `relative` must really be relative: joining an absolute path would discard m_path.
    fs::path target = m_path / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << bytes;
    return target;
}

namespace {
fs::path s_process_root;

void remove_process_root() {
    std::error_code ignored;
    fs::remove_all(s_process_root, ignored);
}
}  // namespace

void isolate_process_environment() {
    // Constructed before the atexit call below, so at exit the folder is removed first and the
    // environment restored after it.
    static ScopedEnv s_env;
    s_process_root = make_temp_folder("varneth-tests-");
    point_environment_at(s_env, s_process_root);
    // From here on make_temp_folder creates its folders inside the process root, so removing that
    // root also clears whatever single tests left.
    s_env.set("TMPDIR", (s_process_root / "tmp").string());
    std::atexit(remove_process_root);
}

}  // namespace varneth::testing
