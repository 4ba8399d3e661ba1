// Text of the audits' reports: CSV fields and numbers that may be infinite.
#pragma once

#include <string>

namespace media {

// A CSV field in double quotes, inner quotes doubled.
std::string csvQuoted(const std::string& text);

// printf-formatted, or "inf" / "-inf".
std::string decimal(const char* format, double value);

// The words of the bits set in `flags` (bit b names words[b]), space-separated.
std::string flagWords(unsigned flags, const char* const* words, unsigned count);

} // namespace media
