#pragma once
// Test builds only: a line-based JSON driver on standard input and output
// through which end-to-end tests run scripts in pages, read window facts,
// activate menu items, load test pages and take screenshots.

#include <memory>

namespace kova_desktop::native {
class Opener;
}

namespace kova_desktop::shell {

class DesktopShell;

// With the driver on, an opener that records what the program hands to
// other programs instead of starting them; nothing otherwise.
std::shared_ptr<native::Opener> test_opener();

// Starts reading standard input when KOVA_TEST_DRIVER is set to 1. `opener`
// is the one from test_opener(), whose records the driver reports.
void start_test_driver(DesktopShell& shell, std::shared_ptr<native::Opener> opener = nullptr);

}  // namespace kova_desktop::shell
