// Progress lines for the long manual checks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

// Joins the workers; while they run, calls line(seconds since started) every interval.
template <class Line>
void join_with_progress(std::vector<std::thread>& workers,
                        std::chrono::steady_clock::time_point started,
                        std::chrono::steady_clock::duration interval, Line line) {
    std::atomic<bool> done{false};
    std::thread progress([&] {
        auto next = std::chrono::steady_clock::now() + interval;
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (std::chrono::steady_clock::now() < next) continue;
            next += interval;
            line(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            std::fflush(stdout);
        }
    });
    for (auto& t : workers) t.join();
    done = true;
    progress.join();
}
