/*
 * Turns strings, numbers and bit sets into report text, each function from its arguments alone,
 * with no shared state.
 */
#include "text.h"

#include <cmath>
#include <cstdio>

namespace media {

std::string csvQuoted(const std::string& text)
{
    std::string q = "\"";
    for (char c : text) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

std::string decimal(const char* format, double value)
{
    // The C standard lets printf write "inf" or "infinity", so the spelling is fixed here.
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string flagWords(unsigned flags, const char* const* words, unsigned count)
{
    std::string text;
    for (unsigned b = 0; b < count; ++b) {
        if (!(flags & (1u << b))) continue;
        if (!text.empty()) text += ' ';
        text += words[b];
    }
    return text;
}

} // namespace media
