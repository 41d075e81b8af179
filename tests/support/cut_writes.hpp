// Writers run the hard way: killed at each system call of a write, and several at once.
// Both fork, so each writer is a real process that takes the real locks and dies with
// nothing cleaned up, as a kill would leave it. And what a writer set aside.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace varneth::testing {

// Runs `work` in a child process that ends itself (`_exit`) just before the `step`th
// (from 1) system call by which the shared file writer changes the disk. True when the
// work ran to its end first, so a caller counts steps up from 1 until it does.
bool run_killed_at_step(int step, std::function<void()> const& work);

// Runs `work(0)` to `work(count - 1)` in as many child processes, let go at one moment,
// and waits for them all. False when one of them crashed or `work` answered false.
bool run_at_once(int count, std::function<bool(int writer)> const& work);

// The number of a process that has ended, as a temporary left by a killed writer names.
pid_t gone_process();

// Sets a file's last change `age` into the past, as a file left minutes ago.
void make_older(std::filesystem::path const& file, std::chrono::seconds age);

// The bytes of every "<name>.damaged-*" copy beside `file`, as a writer that refused to
// write over a damaged record left them.
std::vector<std::string> set_aside_copies(std::filesystem::path const& file);

}  // namespace varneth::testing
