#pragma once

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>

// The system calls of an exchange, made straight rather than through the C
// library's wrappers. Those are cancellation points: in a process with more
// than one thread (a console run has its worker) each call switches
// asynchronous cancellation on and off around it, two atomic operations per
// call. Nothing in this program cancels a thread. Under ThreadSanitizer the
// wrappers stay, so that it sees what the calls hand from thread to thread.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UDPT_PLAIN_SYSTEM_CALLS 0
#endif
#endif
#if !defined(UDPT_PLAIN_SYSTEM_CALLS) && defined(__SANITIZE_THREAD__)
#define UDPT_PLAIN_SYSTEM_CALLS 0
#endif
#ifndef UDPT_PLAIN_SYSTEM_CALLS
#define UDPT_PLAIN_SYSTEM_CALLS 1
#endif

inline ssize_t PlainSendTo(int descriptor, const void* data, std::size_t length, int flags, const sockaddr* to,
                           socklen_t toLength)
{
#if UDPT_PLAIN_SYSTEM_CALLS
    return syscall(SYS_sendto, descriptor, data, length, flags, to, toLength);
#else
    return sendto(descriptor, data, length, flags, to, toLength);
#endif
}

inline ssize_t PlainReceiveFrom(int descriptor, void* buffer, std::size_t length, int flags, sockaddr* from,
                                socklen_t* fromLength)
{
#if UDPT_PLAIN_SYSTEM_CALLS
    return syscall(SYS_recvfrom, descriptor, buffer, length, flags, from, fromLength);
#else
    return recvfrom(descriptor, buffer, length, flags, from, fromLength);
#endif
}

inline ssize_t PlainWrite(int descriptor, const void* data, std::size_t length)
{
#if UDPT_PLAIN_SYSTEM_CALLS
    return syscall(SYS_write, descriptor, data, length);
#else
    return write(descriptor, data, length);
#endif
}
