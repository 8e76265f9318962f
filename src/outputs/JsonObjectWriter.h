#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One JSON object written straight into a text, its members in the order
// they are given, byte for byte as the JSON library's serializer writes a
// compact dump (no blanks; texts with '"', '\\', the short escapes \b \f \n
// \r \t and \u00XX for the other control bytes, everything else as it is;
// numbers as its number text), without making the library's tree of values.
// A text that is not valid UTF-8 is written as the library writes it with
// its replacement character. Keys are the caller's plain ASCII names. Never
// throws but for memory.
class CJsonObjectWriter {
public:
    // Appends "{" to out; End appends "}".
    explicit CJsonObjectWriter(std::string& out);
    // Goes on with an object whose first members out ends with already.
    enum GoesOn { kGoesOn };
    CJsonObjectWriter(std::string& out, GoesOn) : m_out(out), m_first(false) {}
    void End();

    void Null(std::string_view key);
    void Bool(std::string_view key, bool value);
    void Unsigned(std::string_view key, uint64_t value);
    void Signed(std::string_view key, int64_t value);
    // A finite number (NaN and Inf are the caller's: null).
    void Number(std::string_view key, double value);
    void Text(std::string_view key, std::string_view utf8);
    void TextList(std::string_view key, const std::vector<std::string>& utf8);

    // The value, or null without one.
    template <typename Integer>
    void UnsignedOrNull(std::string_view key, const std::optional<Integer>& value)
    {
        if (value) {
            Unsigned(key, static_cast<uint64_t>(*value));
        } else {
            Null(key);
        }
    }
    template <typename Integer>
    void SignedOrNull(std::string_view key, const std::optional<Integer>& value)
    {
        if (value) {
            Signed(key, static_cast<int64_t>(*value));
        } else {
            Null(key);
        }
    }

private:
    void Key(std::string_view key);

    std::string& m_out;
    bool m_first = true;
};

// The pieces of an object for a writer that knows its members in advance
// and writes the parts between its values as literals: each appends to out.
// The text as a JSON string, its quotes included.
void AppendJsonText(std::string& out, std::string_view utf8);
// The same without its quotes, for a writer whose constant parts hold them.
void AppendJsonTextBody(std::string& out, std::string_view utf8);
// Numbers as the library writes them (a finite double: its number text).
void AppendJsonUnsigned(std::string& out, uint64_t value);
void AppendJsonSigned(std::string& out, int64_t value);
void AppendJsonNumber(std::string& out, double finite);
// A constant part, such as ",\"unit\":" (its length known where it is written).
template <std::size_t N>
inline void AppendJsonLiteral(std::string& out, const char (&literal)[N])
{
    out.append(literal, N - 1);
}
