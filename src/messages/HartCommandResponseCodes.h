#pragma once

#include <cstdint>

// Response codes whose meaning belongs to one command (the codes of 1-127 that
// HartResponseCodes.cpp does not hold), kept as data in
// HartCommandResponseCodes.cpp with their source. A warning still carries
// the command's data; an error does not.
struct HartCommandResponseCode {
    unsigned command;
    unsigned code;
    bool warning;
    const char* name;
};

// The meaning of code in a reply to command; null when none is known here.
const HartCommandResponseCode* FindHartCommandResponseCode(unsigned command, uint8_t code);
