#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "messages/HartPayloadLayouts.h"

// The fields of a reply payload as the reply decoder shows them (the formats
// are listed with the field kinds in HartPayloadLayouts.h). Appends to parts
// one text per field of the layout, read from the arrived bytes front to
// back; a field that does not fit ends the reading, and the bytes left are
// shown as "NAME cut: hex", the bytes after the last field as "N more bytes:
// hex". Nothing past arrived bytes is read.
void AppendHartPayloadFields(const HartPayloadLayout& layout, const uint8_t* payload, std::size_t arrived,
                             std::vector<std::string>& parts);
