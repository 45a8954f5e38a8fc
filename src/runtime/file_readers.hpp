#pragma once
// Whether other programs still have a file open, and a wait until none has.
// What a program hands a file to (a viewer, a browser) may read it long
// after the hand-off, so a file is removed only once nobody holds it.

#include <filesystem>

#include "runtime/stop_signal.hpp"

namespace kova_desktop::runtime {

// True when a process other than this one has `file` open, as far as this
// user can see the processes (the same file: device and inode).
bool open_in_another_process(const std::filesystem::path& file);

enum class FileUseWait { unused, stopped, failed };

// Waits until no other process has `file` open (or the file is gone), or
// `stop` fires. Sleeps until the file is closed somewhere, never polling.
FileUseWait wait_until_unused(const std::filesystem::path& file, const StopSignal& stop);

}  // namespace kova_desktop::runtime
