#include "messages/HartCodeTable.h"

#include "text/Format.h"

const char* FindHartCodeName(const HartCodeTable& table, unsigned code)
{
    for (std::size_t i = 0; i < table.count; ++i) {
        if (table.entries[i].code == code) return table.entries[i].name;
    }
    return nullptr;
}

std::string HartBitNames(const HartCodeTable& table, unsigned bits)
{
    std::string text;
    unsigned named = 0;
    for (std::size_t i = 0; i < table.count; ++i) {
        const HartNamedCode& entry = table.entries[i];
        named |= entry.code;
        if ((bits & entry.code) == 0) continue;
        if (!text.empty()) text += ", ";
        text += entry.name;
    }
    for (unsigned bit = 0x80; bit != 0; bit >>= 1) {
        if ((bits & bit) == 0 || (named & bit) != 0) continue;
        if (!text.empty()) text += ", ";
        text += FormatText("bit 0x%02X", bit);
    }
    return text;
}
