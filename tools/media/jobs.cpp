/*
 * Threads draw indices from one shared atomic counter until it reaches the count, so a slow item
 * holds up only the thread that took it.
 */
#include "jobs.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace media {

void runJobs(size_t count, unsigned jobs, const std::function<void(size_t)>& work)
{
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        for (size_t k; (k = next.fetch_add(1)) < count;) work(k);
    };
    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    // No more threads than items: 8 jobs for 3 items start 2 threads beside the caller.
    jobs = unsigned(std::min<size_t>(jobs, std::max<size_t>(1, count)));
    std::vector<std::thread> threads;
    for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads) t.join();
}

} // namespace media
