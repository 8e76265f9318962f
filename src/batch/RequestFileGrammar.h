#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CStringTokenizer;

// The grammar of a request-command file, as pure functions: the file's text
// and lines, line kinds, keyword values, decimal numbers and request lines.
// Lines handed to these functions are trimmed first (TrimWhiteSpace of
// text/TextTrim.h); the error texts quote the trimmed line.

// The separators of the grammar: a line ends at every LF (a CR just before
// it goes with it), a keyword ends at "=", a field at ",". Lines the program
// writes out again (a loop's recorded lines) end with kLineSeparator.
inline constexpr char kLineEnd = '\n';
inline constexpr const char* kLineSeparator = "\r\n";
inline constexpr const char* kKeywordSeparator = "=";
inline constexpr const char* kFieldSeparator = ",";

// The most bytes a request line gives: the frame buffer holds 255 bytes,
// the check byte included.
constexpr std::size_t kRequestFrameBufferSize = 255;
constexpr std::size_t kMaxRequestLineBytes = kRequestFrameBufferSize - 1;

// The file's text: its bytes up to the first NUL byte, or all of them.
std::string TextUpToNul(const std::string& fileBytes);

// The lines of a text: every LF ends a line, and a CR just before it is
// removed with it; a lone CR stays part of its line. The text after the last
// LF is the last line, so a text that ends with one has an empty last line;
// an empty text has no line. A UTF-8 byte-order mark (EF BB BF) at the
// text's start is not part of its first line. (CRequestFileLineSplitter reads a file by the
// same rule as it comes, trimming each line.)
std::vector<std::string> SplitRequestFileLines(const std::string& text);

enum class LineKind { Skip, Gateway, LogFile, Sleep, Loop, Request, Wrap77 };

// The kind named by a keyword (the text before the first "=", not trimmed):
// GWIPADDR, LogFileName, Sleep, Loop or Wrap77 in any letter case; anything else
// (blanks included) is Request.
LineKind KeywordKind(std::string_view keyword);

// Takes the keyword from a "=" tokenizer over a trimmed command line and
// gives its kind; the tokenizer is left positioned for TakeKeywordValue.
// An empty line (no keyword at all) gives Request.
LineKind TakeKeywordKind(CStringTokenizer& equalsTokenizer);

// The kind of a trimmed line: Skip for an empty line or one that begins with
// "#", otherwise the kind of its keyword.
LineKind ClassifyLine(std::string_view trimmedLine);

// The value of a keyword line from its "=" tokenizer positioned after the
// keyword: the text after the first "=" up to a second "=" or the end. Gives
// nothing when the line has no "=".
std::optional<std::string> TakeKeywordValue(CStringTokenizer& equalsTokenizer);

// The same value taken from the trimmed line itself.
std::optional<std::string> KeywordValue(const std::string& trimmedLine);

// A GWIPADDR value split into the address (as written; the client trims it)
// and the port text (trimmed), with the port read from it.
struct GatewayValue {
    std::string address;
    std::string portText;
    int port = 0;
};

// Splits a GWIPADDR value at ",": the first field is the address, the second
// the port text; further fields are ignored. Gives nothing when the value is
// empty or holds no ",".
std::optional<GatewayValue> SplitGatewayValue(const std::string& value);

// Reads a decimal number as the C library's integer conversion does: leading
// white space, an optional sign, then digits up to the first other
// character; no digits read as 0. Out-of-range numbers saturate at the
// limits of int instead of overflowing.
int ReadDecimal(const std::string& text);

// What a request line gives: its bytes (one frame without its check byte),
// or the error text that makes the line fail.
struct RequestLineResult {
    bool ok = true;
    std::vector<uint8_t> bytes;
    std::string errorText;
};

// Reads the fields of a request line from its "," tokenizer. Spaces are
// removed from each field; every pair of hexadecimal digits gives a byte.
// Fields are read left to right, pair by pair; before each pair the count is
// tested. Fails with "Invalid request: %s." (the line) when a 255th byte
// would be read, and with "Invalid request field: %s." (the field as
// written) on a character that is not a hexadecimal digit or an odd count of
// digits. A line without bytes gives ok and no bytes.
RequestLineResult ReadRequestFields(CStringTokenizer& commaTokenizer, const std::string& trimmedLine);

// The same, splitting the trimmed line itself at ",".
RequestLineResult ParseRequestLine(const std::string& trimmedLine);

// The same reading into bytes, which has room for kMaxRequestLineBytes:
// true with their count, or false with the error text (count then tells
// how many were read before it).
bool ReadRequestLineBytes(std::string_view trimmedLine, uint8_t* bytes, std::size_t& count, std::string& errorText);

// The error texts of the request-line and keyword syntax errors, each filled
// with the text named.
std::string InvalidRequestText(const std::string& trimmedLine);
std::string InvalidRequestFieldText(const std::string& field);
std::string InvalidGatewayCmdText(const std::string& trimmedLine);
std::string InvalidLogFileCmdText(const std::string& trimmedLine);
std::string InvalidSleepCmdText(const std::string& trimmedLine);
// "Error: Invalid Wrap77 Cmd: '%s'." (a Wrap77 line without ON or OFF).
std::string InvalidWrap77CmdText(const std::string& trimmedLine);

// A Wrap77 line's value, trimmed: ON gives true, OFF false (any letter case);
// anything else gives none.
std::optional<bool> ReadWrap77Value(std::string_view value);
