#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

// Memory for secrets (a pre-shared key, the text of its file): pages of
// their own, left out of core dumps (MADV_DONTDUMP) and kept out of swap
// where the system lets (mlock), wiped before they are given back.

// Pages for at least bytes bytes; throws std::bad_alloc when the system has
// none.
void* AllocateSecretPages(std::size_t bytes);
// Wipes the pages AllocateSecretPages gave for bytes bytes, then gives them back.
void FreeSecretPages(void* pages, std::size_t bytes) noexcept;
// Overwrites count bytes in a way no compiler leaves out.
void WipeSecret(void* bytes, std::size_t count) noexcept;

// Once a secret is loaded: makes the process non-dumpable (no core file,
// and no other process of the user may trace it or read its memory), as
// agents that hold keys do. True when the system agreed.
bool KeepProcessFromDumps();
// Whether the process may still be dumped (before KeepProcessFromDumps).
bool IsProcessDumpable();

// An allocator of secret memory for the standard containers.
template <typename T>
struct SecretAllocator {
    using value_type = T;
    SecretAllocator() = default;
    template <typename U>
    SecretAllocator(const SecretAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t count) { return static_cast<T*>(AllocateSecretPages(count * sizeof(T))); }
    void deallocate(T* pointer, std::size_t count) noexcept { FreeSecretPages(pointer, count * sizeof(T)); }
    template <typename U>
    bool operator==(const SecretAllocator<U>&) const noexcept
    {
        return true;
    }
};

using SecretBytes = std::vector<uint8_t, SecretAllocator<uint8_t>>;
// A text that holds a secret; one short enough to sit inside the object
// itself is wiped by WipeSecretText (SecretFile.h).
using SecretText = std::basic_string<char, std::char_traits<char>, SecretAllocator<char>>;
