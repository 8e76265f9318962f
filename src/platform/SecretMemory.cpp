#include "platform/SecretMemory.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>

namespace {

std::size_t PageRounded(std::size_t bytes)
{
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

} // namespace

void* AllocateSecretPages(std::size_t bytes)
{
    const std::size_t size = PageRounded(bytes == 0 ? 1 : bytes);
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    // Best effort: a system that refuses still gives usable memory.
    (void)madvise(pages, size, MADV_DONTDUMP);
    (void)mlock(pages, size);
    return pages;
}

void FreeSecretPages(void* pages, std::size_t bytes) noexcept
{
    if (pages == nullptr) return;
    const std::size_t size = PageRounded(bytes == 0 ? 1 : bytes);
    WipeSecret(pages, size);
    (void)munlock(pages, size);
    (void)munmap(pages, size);
}

void WipeSecret(void* bytes, std::size_t count) noexcept
{
    if (bytes != nullptr && count > 0) explicit_bzero(bytes, count);
}

bool KeepProcessFromDumps()
{
    return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

bool IsProcessDumpable()
{
    return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0;
}
