#include "platform/MemoryArenas.h"

#include <malloc.h>

bool LimitMemoryArenas(int count)
{
    return mallopt(M_ARENA_MAX, count) == 1;
}
