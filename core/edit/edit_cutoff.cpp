// Cutoff frequency of the voice filter for a filter index, for display.
#include "core/cz_edit.h"
#include "core/voice/cutoff.h"

extern "C" unsigned cz_cutoff_hz(unsigned index)
{
    return cutoff_hz[index < 127 ? index : 127];
}
