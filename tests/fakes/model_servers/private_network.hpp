#pragma once
// A network of the test's own: the calling thread (and every thread it
// starts afterwards) moves into a new network namespace whose loopback is
// up. A fake can then take a fixed port such as Ollama's 11434 without
// meeting another test, or a real server, on this machine.

namespace kova_desktop::testing {

// False when the system does not allow it (the test should skip).
bool enter_private_network();

}  // namespace kova_desktop::testing
