/*
 * Builds X key events by hand and sends them to a native window. Characters, key symbols and
 * modifiers all end in `key`, which fills the event and flushes it over one owned connection.
 * Check `ready` first, since `key` uses the display without a null test.
 */
#include "x_keys.h"

#if defined(__linux__)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace zandrimo::test {

struct XKeys::Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection()
    {
        if (display != nullptr) XCloseDisplay(display);
    }
};

XKeys::XKeys() : connection(std::make_unique<Connection>()) {}
XKeys::~XKeys() = default;
bool XKeys::ready() const { return connection->display != nullptr; }

void XKeys::send(void* window, char c, bool press, unsigned modifiers)
{
    // The step through unsigned char keeps codes above 127 positive: 0xE9 becomes keysym 0xE9, not
    // a sign-extended number.
    key(window, static_cast<KeySym>(static_cast<unsigned char>(c)), press, modifiers);
}

void XKeys::sendSymbol(void* window, unsigned long keysym, bool press) { key(window, keysym, press, 0); }

void XKeys::hold(void* window, Modifier modifier, bool press)
{
    key(window, modifier == control ? XK_Control_L : XK_Shift_L, press, 0);
}

void XKeys::key(void* window, unsigned long keysym, bool press, unsigned modifiers)
{
    Display* display = connection->display;
    const auto target = reinterpret_cast<::Window>(window);
    XEvent event{};
    XKeyEvent& key = event.xkey;
    key.type = press ? KeyPress : KeyRelease;
    key.display = display;
    key.window = target;
    key.root = DefaultRootWindow(display);
    // Event times keep rising, 1001 for the first, whichever entry point sends.
    key.time = ++time;
    key.same_screen = True;
    key.state = modifiers;
    key.keycode = XKeysymToKeycode(display, static_cast<KeySym>(keysym));
    XSendEvent(display, target, True, press ? KeyPressMask : KeyReleaseMask, &event);
    XFlush(display);
}

} // namespace zandrimo::test
#endif
