// Work shared out over threads: the audits render many takes at once.
#pragma once

#include <cstddef>
#include <functional>

namespace media {

// Calls work(k) for every k below `count`, on `jobs` threads (0: one per
// hardware thread), the calling thread among them; returns when all are done.
void runJobs(size_t count, unsigned jobs, const std::function<void(size_t)>& work);

} // namespace media
