#pragma once

#include <cstdint>
#include <string>

// The text held by count packed-ASCII bytes (HART's 6-bit characters): four
// characters per three bytes; leftover bytes are ignored.
std::string UnpackAscii(const uint8_t* bytes, uint8_t count);
