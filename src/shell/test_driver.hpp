#pragma once
// Test builds only: a line-based JSON driver on standard input and output
// through which end-to-end tests run scripts in pages, read window facts,
// activate menu items, load test pages and take screenshots.

namespace kova_desktop::shell {

class DesktopShell;

// Starts reading standard input when KOVA_TEST_DRIVER is set to 1.
void start_test_driver(DesktopShell& shell);

}  // namespace kova_desktop::shell
