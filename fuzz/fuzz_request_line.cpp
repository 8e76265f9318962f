// Reads arbitrary bytes as a request-file line: trimmed, classified, split
// into keyword and value, the value as a gateway address, and the line as a
// request. Checks the invariants the command steps rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "batch/RequestFileGrammar.h"
#include "batch/StringTokenizer.h"
#include "text/TextTrim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string line = TrimWhiteSpace(TextUpToNul(bytes));

    const LineKind kind = ClassifyLine(line);
    if (line.empty() && kind != LineKind::Skip) std::abort();

    CStringTokenizer tokenizer(line, kKeywordSeparator);
    const LineKind taken = TakeKeywordKind(tokenizer);
    if (kind != LineKind::Skip && taken != kind) std::abort();
    std::optional<std::string> value = TakeKeywordValue(tokenizer);
    if (value != KeywordValue(line)) std::abort();
    if (value) {
        if (value->find('=') != std::string::npos) std::abort();
        if (std::optional<GatewayValue> gateway = SplitGatewayValue(*value)) {
            if (gateway->address.find(',') != std::string::npos) std::abort();
            if (gateway->port != ReadDecimal(gateway->portText)) std::abort();
        }
        (void)ReadDecimal(*value);
    }

    RequestLineResult request = ParseRequestLine(line);
    if (request.bytes.size() > kMaxRequestLineBytes) std::abort();
    if (request.ok != request.errorText.empty()) std::abort();
    // The line read in place gives what the "," tokenizer's fields give.
    CStringTokenizer fields(line, kFieldSeparator);
    const RequestLineResult tokenized = ReadRequestFields(fields, line);
    if (tokenized.ok != request.ok || tokenized.bytes != request.bytes || tokenized.errorText != request.errorText)
        std::abort();
    (void)InvalidGatewayCmdText(line);
    return 0;
}
