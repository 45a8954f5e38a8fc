// Another X client that holds a global key: grabs the chord given as
// keysym name and modifiers (super, alt, control, shift) on the root window,
// prints "held" and keeps the grab until it is ended.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 3;
    KeySym keysym = XStringToKeysym(argv[1]);
    KeyCode keycode = XKeysymToKeycode(display, keysym);
    if (!keycode) return 4;
    unsigned modifiers = 0;
    for (int i = 2; i < argc; ++i) {
        std::string m = argv[i];
        if (m == "super") modifiers |= Mod4Mask;
        if (m == "alt") modifiers |= Mod1Mask;
        if (m == "control") modifiers |= ControlMask;
        if (m == "shift") modifiers |= ShiftMask;
    }
    // With and without the lock modifiers, as a hot-key program does.
    for (unsigned locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(display, keycode, modifiers | locks, DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    std::printf("held\n");
    std::fflush(stdout);
    while (true) ::pause();
}
