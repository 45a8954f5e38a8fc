#pragma once
// The platform services of tests: the real keyring of the session (tests
// that need one run under tests/fakes/keyring/with-unlocked-keyring; the
// others never reach it) and fakes for everything that would reach out of
// the test, such as a browser, the clipboard or the window manager.

#include <memory>

#include "fakes/applications/fake_application_index.hpp"
#include "fakes/browser/recording_browser_opener.hpp"
#include "fakes/mail_desktop/recording_mail_desktop.hpp"
#include "fakes/mail_desktop/scripted_pdf_documents.hpp"
#include "fakes/opener/recording_opener.hpp"
#include "fakes/clipboard/fake_clipboard_access.hpp"
#include "fakes/program_installer/prefix_program_installer.hpp"
#include "fakes/hot_keys/fake_hot_keys.hpp"
#include "fakes/autostart/memory_autostart.hpp"
#include "fakes/child_processes/scripted_child_processes.hpp"
#include "fakes/display_sleep/recording_display_sleep.hpp"
#include "fakes/screen_capture/fake_screen_capture.hpp"
#include "fakes/window_focus/scripted_window_focus.hpp"
#include "fakes/recent_files/scripted_recent_file_activity.hpp"
#include "native/platform.hpp"

namespace kova_desktop::testing {

inline native::Platform test_platform() {
    native::Platform platform;
    platform.keyring = native::make_system_keyring();
    platform.browser = std::make_shared<RecordingBrowserOpener>();
    platform.opener = std::make_shared<RecordingOpener>();
    platform.folders = std::make_shared<FixedUserFolders>();
    platform.clipboard = std::make_shared<FakeClipboardAccess>();
    // Nothing outside a test's folder is ever replaced.
    platform.installer = std::make_shared<PrefixProgramInstaller>(std::filesystem::temp_directory_path() /
                                                                  "kova-test-no-program" / "kova-desktop");
    platform.applications = std::make_shared<FakeApplicationIndex>();
    platform.hot_keys = std::make_shared<FakeHotKeys>();
    platform.window_focus = std::make_shared<ScriptedWindowFocus>();
    platform.autostart = std::make_shared<MemoryAutostart>();
    platform.screen_capture = std::make_shared<FakeScreenCapture>();
    platform.processes = std::make_shared<ScriptedChildProcesses>();
    // Only this machine's own processes: the real service.
    platform.process_instances = native::make_linux_process_instances();
    // The desktop's screen saver is a peer of the session: recorded here.
    platform.display_sleep = std::make_shared<RecordingDisplaySleep>();
    platform.recent_files = std::make_shared<ScriptedRecentFileActivity>();
    platform.notifications = std::make_shared<RecordingNotifications>();
    platform.badge = std::make_shared<RecordingBadge>();
    platform.mail_handler = std::make_shared<ScriptedMailHandler>();
    platform.pdfs = std::make_shared<ScriptedPdfDocuments>();
    // The fake model servers are this user's own listeners: the real tables.
    platform.loopback_listeners = native::make_proc_loopback_listeners();
    return platform;
}

}  // namespace kova_desktop::testing
