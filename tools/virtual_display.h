// Programs that open windows (the editor's pictures, its CPU benchmark) run
// themselves again under xvfb-run when there is no display, on a virtual
// 1920 x 1200 screen.
#pragma once

#include <cstdlib>
#include <iostream>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace zandrimo {

inline void needDisplay(char** argv)
{
#if defined(__linux__)
    if (std::getenv("DISPLAY") != nullptr || std::getenv("ZANDRIMO_VIRTUAL_DISPLAY") != nullptr) return;
    setenv("ZANDRIMO_VIRTUAL_DISPLAY", "1", 1);
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                            const_cast<char*>("-screen 0 1920x1200x24")};
    for (char** a = argv; *a != nullptr; ++a) args.push_back(*a);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::cerr << "no display and no xvfb-run; run under a display\n";
    std::exit(1);
#else
    (void) argv;
#endif
}

} // namespace zandrimo
