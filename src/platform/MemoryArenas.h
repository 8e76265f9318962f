#pragma once

// Lets the C library's allocator keep at most count arenas, whatever the
// number of threads: a program with a thread per gateway would otherwise get
// an arena (and its reserve of pages) for nearly every thread. Called on the
// main thread before any other starts; false when the allocator refused.
bool LimitMemoryArenas(int count);
