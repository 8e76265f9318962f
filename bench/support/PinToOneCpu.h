#pragma once

#include <sched.h>

// Pins this process, and so every thread and child it makes later, to the
// first CPU it may run on; false when it cannot. With the program, its
// responder and its reader on one CPU, the cost of waking an idle CPU (which
// on a many-core machine outweighs a fast program's own work) does not hide
// that work.
inline bool PinToOneCpu()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return sched_setaffinity(0, sizeof one, &one) == 0;
    }
    return false;
}
