#pragma once
// The processor time this process has taken, in milliseconds: what the
// benchmarks that time keys and idle seconds in windows measure (the wall
// clock would count the time other programs took).
#include <ctime>

inline double processMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
