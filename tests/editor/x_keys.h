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
    // Presses or releases the key of a plain character on the native window.
    void send(void* window, char c, bool press);
    // The same for any key by its X key symbol (XK_Escape is 0xff1b, XK_Return 0xff0d).
    void sendSymbol(void* window, unsigned long keysym, bool press);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
    unsigned long time = 1000;
};

} // namespace zandrimo::test
