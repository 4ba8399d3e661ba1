// The decimator's sum built for AVX2; this file alone is compiled with -mavx2
// (on x86), and the effects call it only on processors that have it.
#include "decimator_sum.h"

int64_t fx_decimate_avx2(const int32_t* history, unsigned pos) { return fx_decimate_split(history, pos); }
