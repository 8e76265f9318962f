#pragma once

#include <string>

#include "text/TextError.h"

// The text of the CTextError that read raises; "(accepted)" when it raises none.
template <typename Read>
std::string ErrorTextOf(Read read)
{
    try {
        read();
    } catch (const CTextError& error) {
        return error.GetText();
    }
    return "(accepted)";
}
