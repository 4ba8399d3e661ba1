// Key events sent to a window through the X server, the way a user typing
// produces them. Kept apart from JUCE: Xlib's macros clash with its names.
#pragma once

#include <memory>

namespace zandrimo::test {

class XKeys {
public:
    XKeys();
    ~XKeys();
    bool ready() const;
    // X's modifier masks, for keys pressed with Shift or Control held.
    enum Modifier : unsigned { shift = 1u << 0, control = 1u << 2 };
    // Presses or releases the key of a plain character on the native window,
    // with the modifiers held (press them first with `hold`).
    void send(void* window, char c, bool press, unsigned modifiers = 0);
    // The same for any key by its X key symbol (XK_Escape is 0xff1b, XK_Return 0xff0d).
    void sendSymbol(void* window, unsigned long keysym, bool press);
    // Presses or releases a modifier key itself, the left Shift or Control.
    void hold(void* window, Modifier modifier, bool press);

private:
    void key(void* window, unsigned long keysym, bool press, unsigned modifiers);

    struct Connection;
    std::unique_ptr<Connection> connection;
    unsigned long time = 1000;
};

} // namespace zandrimo::test
