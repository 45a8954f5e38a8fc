#pragma once
// The toolkit calls here (GTK, GDK, libwnck, keybinder) are not thread-safe.
// The layers above keep their own record of the main thread; down here the
// sign is GLib's default main context: while the GTK loop runs, the main
// thread owns it. Headless tools and tests that drive these classes from a
// thread of their own own no context at all, and pass.

#include <glib.h>

#include <cstdio>
#include <cstdlib>

namespace kova_desktop::native::linux_main {

// In test builds, ends the process with a message naming `what` when the
// default main context belongs to another thread, that is when the call
// comes from anywhere but the thread running the main loop.
inline void expect_main_context(const char* what) {
#ifdef KOVA_TEST_HOOKS
    GMainContext* context = g_main_context_default();
    if (g_main_context_is_owner(context)) return;
    // Taking it only succeeds when no other thread holds it; give it back
    // at once.
    if (g_main_context_acquire(context)) {
        g_main_context_release(context);
        return;
    }
    std::fprintf(stderr, "%s ran off the main thread\n", what);
    std::abort();
#else
    (void)what;
#endif
}

}  // namespace kova_desktop::native::linux_main
