// The generated C++ files of the factory bank: the packed tables with the
// names, and the browser category of each tone.
#pragma once

#include "bank_packer.h"

#include <string>
#include <vector>

namespace banktool {

// core/bank_sysex/bank_data.cpp
std::string bankDataSource(const PackedBank& bank, const std::vector<std::string>& names);
// model/Categories.cpp: one entry per tone, 0 for slots the source does
// not fill yet.
std::string categoriesSource(const std::vector<int>& categories);

} // namespace banktool
