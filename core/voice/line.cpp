/*
 * Exports the inlined line generator as a callable function with C linkage.
 */
#include "line.h"

extern "C" int16_t cz_line_sample(const CzLine* line, int16_t prev) { return line_sample(line, prev); }
