#pragma once
// The platform services of tests: the real keyring of the session (tests
// that need one run under tests/fakes/keyring/with-unlocked-keyring; the
// others never reach it) and fakes for everything that would reach out of
// the test, such as a browser.

#include <memory>

#include "fakes/browser/recording_browser_opener.hpp"
#include "fakes/program_installer/prefix_program_installer.hpp"
#include "native/platform.hpp"

namespace kova_desktop::testing {

inline native::Platform test_platform() {
    native::Platform platform;
    platform.keyring = native::make_system_keyring();
    platform.browser = std::make_shared<RecordingBrowserOpener>();
    // Nothing outside a test's folder is ever replaced.
    platform.installer = std::make_shared<PrefixProgramInstaller>(std::filesystem::temp_directory_path() /
                                                                  "kova-test-no-program" / "kova-desktop");
    return platform;
}

}  // namespace kova_desktop::testing
