#pragma once
// The platform services of tests: the real keyring of the session (tests
// that need one run under tests/fakes/keyring/with-unlocked-keyring; the
// others never reach it) and fakes for everything that would reach out of
// the test, such as a browser or the clipboard.

#include <memory>

#include "fakes/browser/recording_browser_opener.hpp"
#include "fakes/clipboard/fake_clipboard_access.hpp"
#include "native/platform.hpp"

namespace kova_desktop::testing {

inline native::Platform test_platform() {
    native::Platform platform;
    platform.keyring = native::make_system_keyring();
    platform.browser = std::make_shared<RecordingBrowserOpener>();
    platform.clipboard = std::make_shared<FakeClipboardAccess>();
    return platform;
}

}  // namespace kova_desktop::testing
