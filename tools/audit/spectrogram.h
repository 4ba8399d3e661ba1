// Bank-audit takes as spectrogram tiles and WAV files: a take is in output
// steps at the core's rate, with its note-off marked.
#pragma once

#include "media/spectrogram.h"
#include "tone_audit.h"

#include <string>

namespace audit {

std::vector<uint8_t> spectrogramTile(const Take& take, double span_s, const media::SheetLayout& layout);

// A 16-bit mono WAV file at the core's rate; one output step becomes `gain`
// file steps (4: a line at full scale is -6 dBFS), clipped.
bool writeTakeWav(const std::string& path, const Take& take, double gain);

} // namespace audit
