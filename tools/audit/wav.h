// 16-bit mono WAV files of audit takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audit {

// One output step becomes `gain` file steps (4: a line at full scale is -6 dBFS),
// clipped to 16 bits.
std::vector<uint8_t> encodeWav(const std::vector<float>& samples, double gain, uint32_t rate);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace audit
