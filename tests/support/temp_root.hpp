// A private data root for one test. It points HOME, the XDG folders, TMPDIR and the
// launcher's data roots inside a fresh temporary folder and puts everything back (and
// removes the folder) when the test ends. Tests never see the real home folder: the
// shared test main already points the environment at a process-wide root before any
// test runs.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace varneth::testing {

namespace fs = std::filesystem;

// Sets or unsets environment variables for a scope and restores them afterwards.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(ScopedEnv const&) = delete;
    ScopedEnv& operator=(ScopedEnv const&) = delete;
    ~ScopedEnv();

    void set(std::string const& name, std::string const& value);
    void unset(std::string const& name);

private:
    void remember(std::string const& name);
    std::map<std::string, std::optional<std::string>> m_saved;
};

class TempRoot {
public:
    TempRoot();
    TempRoot(TempRoot const&) = delete;
    TempRoot& operator=(TempRoot const&) = delete;
    ~TempRoot();

    fs::path const& path() const { return m_path; }
    fs::path launcher_home() const { return m_path / "launcher"; }
    fs::path varneth_home() const { return m_path / "varneth"; }
    fs::path home() const { return m_path / "home"; }
    ScopedEnv& env() { return m_env; }

    // Writes a file (creating its folders) and returns its path.
    fs::path write(fs::path const& relative, std::string const& bytes);

private:
    fs::path m_path;
    ScopedEnv m_env;
};

// Makes a fresh temporary folder under TMPDIR (or /tmp).
fs::path make_temp_folder(std::string const& prefix);

// Points the whole environment at a private folder for the life of the test process.
void isolate_process_environment();

}  // namespace varneth::testing
