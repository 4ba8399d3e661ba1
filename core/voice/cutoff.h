// The voice filter's tables, per filter index 0-127 (generated into cutoff.cpp
// from tools/tables/cutoff_rules.h). Not exported.
#pragma once

#include <stdint.h>

// Cutoff in Hz, as the panel shows it.
extern const uint16_t cutoff_hz[128];
// The one-pole coefficient x 1/1024 at 40 000 ticks a second for that cutoff.
extern const uint16_t cutoff_alpha[128];
