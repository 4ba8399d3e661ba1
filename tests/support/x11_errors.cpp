// JUCE installs its X error handlers only inside a stand-alone application, and
// a test binary is not one. On a bare X server without a window manager (Xvfb
// under xvfb-run) some window-manager atoms do not exist, and Xlib's default
// handler would end the process on the first harmless error they cause. Ignore
// X errors here the way JUCE does in an application.
#include <X11/Xlib.h>

namespace {

int ignoreXError(Display*, XErrorEvent*) { return 0; }

const bool xErrorsIgnored = (XSetErrorHandler(ignoreXError), true);

} // namespace
