#pragma once

#include <cstdlib>
#include <cstring>

// Takes --loop_scale=N (how many of the simulator's loop milliseconds pass in
// one real one) out of the arguments into scale; false when N is not a
// positive number. Arguments without it are left as they are.
inline bool TakeLoopScale(int& argc, char** argv, double& scale)
{
    const char* const flag = "--loop_scale=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            char* end = nullptr;
            scale = std::strtod(argv[i] + std::strlen(flag), &end);
            if (end == nullptr || *end != '\0' || !(scale > 0.0)) return false;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    return true;
}
