#pragma once
// Time this thread has spent on a CPU, in milliseconds. Frame figures taken with it leave out
// the time the thread stood waiting for a core (other programs, the GL driver's own threads).
#include <ctime>

namespace zatra {

inline double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace zatra
