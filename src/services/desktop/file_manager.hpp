// Showing a file in the desktop's file manager with the file selected: the
// `org.freedesktop.FileManager1` service's `ShowItems` call on the session bus, which
// the common file managers answer. The bus client (sd-bus, from libsystemd) is loaded
// on first use, so the launcher starts and runs without it. When no file manager
// answers, the folder that holds the file is opened with the desktop's opener instead.
// The file goes over the bus as one percent-encoded "file://" address, never through a
// shell or a program's arguments.
// Thread rule: any thread; `show_in_file_manager` and `reveal_file_now` wait for the
// bus (up to 10 s), so the window calls `reveal_file`, which returns at once.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace varneth::desktop {

// "file://" and the absolute path, every byte but the letters, digits, "-", ".", "_",
// "~" and "/" written as "%XX" (upper-case hex), so spaces, "#", "?", "%" and any
// non-ASCII name survive the trip as the same bytes.
std::string file_uri(std::filesystem::path const& path);

// Asks the file manager to show `path` selected. Failures: the loader's sentence
// ("Showing a file in the file manager needs libsystemd.so.0: …"), "No session bus: {error}",
// or "The file manager didn't show {path}: {error}".
Result<void> show_in_file_manager(std::filesystem::path const& path);

enum class Revealed { FileManager, Folder };

// `show_in_file_manager`, else the desktop's opener on the folder holding the file (the
// path itself when it has no parent). The failure is the opener's.
Result<Revealed> reveal_file_now(std::filesystem::path const& path);

// `reveal_file_now` on a thread of its own; nothing is reported, as a file that isn't
// there is the desktop's to tell about. When no thread can start, the folder is opened
// at once.
void reveal_file(std::filesystem::path const& path);

}  // namespace varneth::desktop
