#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// Big-endian (most significant byte first) numbers in byte buffers: the order
// of every multi-byte field the program sends or reads. The Get functions read
// and the Put functions write exactly 2, 3 or 4 bytes at the pointer; the
// Append functions add them to the end of a vector.

inline uint16_t GetBigEndian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

inline uint32_t GetBigEndian24(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) << 16 | static_cast<uint32_t>(bytes[1]) << 8 | bytes[2];
}

inline uint32_t GetBigEndian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) << 24 | GetBigEndian24(bytes + 1);
}

inline void PutBigEndian16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value & 0xFF);
}

// The low 24 bits of value.
inline void PutBigEndian24(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>((value >> 16) & 0xFF);
    bytes[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    bytes[2] = static_cast<uint8_t>(value & 0xFF);
}

inline void PutBigEndian32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    PutBigEndian24(bytes + 1, value);
}

inline void AppendBigEndian16(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
}

// The low 24 bits of value.
inline void AppendBigEndian24(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.push_back(static_cast<uint8_t>((value >> 16) & 0xFF));
    bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
}

inline void AppendBigEndian32(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.push_back(static_cast<uint8_t>(value >> 24));
    AppendBigEndian24(bytes, value);
}

// The IEEE 754 single-precision float held by four bytes, most significant first.
inline float GetBigEndianFloat(const uint8_t* bytes)
{
    const uint32_t bits = GetBigEndian32(bytes);
    float value = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void AppendBigEndianFloat(std::vector<uint8_t>& bytes, float value)
{
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    AppendBigEndian32(bytes, bits);
}
