/*
 * Bundles one shared handle per desktop service into a plain aggregate, so that code needing a
 * service receives an interface and does not pick an implementation. Copying the aggregate copies
 * the handles and not the services: both copies talk to the same objects, and a service lives
 * until its last holder lets go. A default-constructed bundle holds null handles, so whoever
 * builds one must fill in the services its receivers will call.
 */
#pragma once
// The platform services the application uses, built once by the program's
// composition root (the Linux implementations) or by a test (fakes), and
// handed to the states that need them.

#include <memory>

#include "native/accessibility_bus.hpp"
#include "native/application_index.hpp"
#include "native/autostart.hpp"
#include "native/browser_opener.hpp"
#include "native/child_processes.hpp"
#include "native/clipboard_access.hpp"
#include "native/desktop_notifications.hpp"
#include "native/display_sleep.hpp"
#include "native/global_hot_keys.hpp"
#include "native/keyring.hpp"
#include "native/launcher_badge.hpp"
#include "native/loopback_listeners.hpp"
#include "native/mail_handler.hpp"
#include "native/opener.hpp"
#include "native/pdf_documents.hpp"
#include "native/process_instances.hpp"
#include "native/user_folders.hpp"
#include "native/program_installer.hpp"
#include "native/recent_file_activity.hpp"
#include "native/screen_capture.hpp"
#include "native/settings_panels.hpp"
#include "native/window_focus.hpp"

namespace kova_desktop::native {

struct Platform {
    std::shared_ptr<Keyring> keyring;
    std::shared_ptr<BrowserOpener> browser;
    std::shared_ptr<Opener> opener;
    std::shared_ptr<UserFolders> folders;
    std::shared_ptr<ClipboardAccess> clipboard;
    std::shared_ptr<ProgramInstaller> installer;
    std::shared_ptr<ApplicationIndex> applications;
    std::shared_ptr<GlobalHotKeys> hot_keys;
    std::shared_ptr<WindowFocus> window_focus;
    std::shared_ptr<Autostart> autostart;
    std::shared_ptr<ScreenCapture> screen_capture;
    std::shared_ptr<ChildProcesses> processes;
    // Quitting takes two calls: inspect yields the version that quit then expects, so a process id
    // reused in between is not signalled.
    std::shared_ptr<ProcessInstances> process_instances;
    std::shared_ptr<DisplaySleepInhibitor> display_sleep;
    std::shared_ptr<RecentFileActivity> recent_files;
    std::shared_ptr<DesktopNotifications> notifications;
    std::shared_ptr<LauncherBadge> badge;
    std::shared_ptr<MailHandler> mail_handler;
    // view_and_wait can block until the viewer ends, so a call on the main thread would stall it.
    std::shared_ptr<PdfDocuments> pdfs;
    std::shared_ptr<LoopbackListeners> loopback_listeners;
    std::shared_ptr<SettingsPanels> settings_panels;
    std::shared_ptr<AccessibilityBus> accessibility;
};

// The services of this Linux desktop session.
Platform make_linux_platform();

}  // namespace kova_desktop::native
