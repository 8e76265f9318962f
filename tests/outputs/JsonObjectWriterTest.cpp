// The JSON objects written straight are byte for byte what the JSON
// library's tree of values dumps: its escaping of odd texts (control bytes,
// quotes, Latin-1 made UTF-8, invalid UTF-8 replaced), its number text, and
// every object of the facts dumped again unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "outputs/JsonFormat.h"
#include "outputs/JsonObjectWriter.h"
#include "text/Latin1Text.h"

namespace {

using Json = nlohmann::ordered_json;

std::string LibraryDump(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Written(const std::string& text)
{
    std::string out;
    AppendJsonText(out, text);
    return out;
}

TEST(JsonObjectWriterTest, OddTextsAreEscapedAsTheLibraryEscapesThem)
{
    const std::vector<std::string> texts = {
        "",
        "plain",
        std::string("nul\0inside", 10),
        "\x01\x02\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x1B\x1F",
        "quote \" backslash \\ slash / DEL \x7F",
        Latin1ToUtf8("Latin-1 \xE9\xFC\xA0\xFF"),
        "\xE2\x82\xAC euro, \xF0\x9F\x98\x80 four bytes",
        "\xE9 a Latin-1 byte as it came",
        "\xC0\xAF overlong",
        "\xED\xA0\x80 surrogate",
        "\xF4\x90\x80\x80 past U+10FFFF",
        "cut short \xE2\x82",
        "\x80 lone continuation",
        "\xF5\xFF\xFE",
    };
    for (const std::string& text : texts)
        EXPECT_EQ(Written(text), LibraryDump(Json(text))) << Json(text).dump(-1, ' ', true, Json::error_handler_t::replace);
}

TEST(JsonObjectWriterTest, RandomBytesAreWrittenAsTheLibraryWritesThem)
{
    std::mt19937 random(29);
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 20000; ++i) {
        std::string text(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : text) c = static_cast<char>(byte(random));
        ASSERT_EQ(Written(text), LibraryDump(Json(text))) << i;
    }
}

TEST(JsonObjectWriterTest, MembersAndNumbersAreWrittenAsTheLibraryDumpsThem)
{
    const std::vector<double> numbers = {0.0, -0.0, 12.3, -0.5, 1e-07, 1e21, 123456789012345680.0, 5e-324,
                                         std::numeric_limits<double>::max(), 101.32499694824219, 3.0};
    for (double number : numbers) {
        std::string out;
        CJsonObjectWriter object(out);
        object.Number("n", number);
        object.End();
        Json expected;
        expected["n"] = number;
        EXPECT_EQ(out, LibraryDump(expected)) << number;
    }
    std::string out;
    CJsonObjectWriter object(out);
    object.Null("a");
    object.Bool("b", true);
    object.Bool("c", false);
    object.Unsigned("d", std::numeric_limits<uint64_t>::max());
    object.Signed("e", std::numeric_limits<int64_t>::min());
    object.Text("f", "x");
    object.TextList("g", {});
    object.TextList("h", {"one", "t\"wo"});
    object.UnsignedOrNull("i", std::optional<uint8_t>());
    object.SignedOrNull("j", std::optional<int64_t>(-3));
    object.End();
    Json expected;
    expected["a"] = nullptr;
    expected["b"] = true;
    expected["c"] = false;
    expected["d"] = std::numeric_limits<uint64_t>::max();
    expected["e"] = std::numeric_limits<int64_t>::min();
    expected["f"] = "x";
    expected["g"] = Json::array();
    expected["h"] = {"one", "t\"wo"};
    expected["i"] = nullptr;
    expected["j"] = -3;
    EXPECT_EQ(out, LibraryDump(expected));
}

// Every float a value may carry is written as the library writes the double
// of its shortest text.
TEST(JsonObjectWriterTest, EveryFloatOfAValueIsTheLibrarysNumberText)
{
    std::mt19937 random(34);
    std::uniform_int_distribution<uint32_t> bits;
    DeviceRecord device;
    device.tag = "PT-1";
    for (int i = 0; i < 20000; ++i) {
        const uint32_t pattern = bits(random);
        float number = 0;
        static_assert(sizeof number == sizeof pattern);
        std::memcpy(&number, &pattern, sizeof number);
        ProcessValue value;
        value.variable = "PV";
        value.value = number;
        const std::string written = JsonValueObject("t", value, device, 1);
        // Dumped again, the library writes the same bytes.
        ASSERT_EQ(LibraryDump(Json::parse(written)), written) << written;
        if (std::isfinite(number)) {
            ASSERT_EQ(Json::parse(written)["value"].get<double>(), std::strtod(ShortestFloatText(number).c_str(), nullptr));
        }
    }
}

// Each kind of object, parsed and dumped by the library, comes back byte
// for byte: its members, their order and their texts are the library's.
TEST(JsonObjectWriterTest, EveryObjectIsItsOwnLibraryDump)
{
    DeviceRecord device;
    device.longAddress = HartLongAddress{0x26, 0x0A, 0x00, 0x01, 0x01};
    device.pollingAddress = 0;
    device.manufacturer = 0x26;
    device.tag = "T\"AG\x01";
    device.longTag = "Druck \xB0" "C";
    ProcessValue value;
    value.command = 9;
    value.variable = "246";
    value.value = 1.5f;
    value.unitName = "units 200";
    value.status = 0xC0;
    value.published = true;
    ExchangeFact exchange;
    exchange.number = 7;
    exchange.command = 3;
    exchange.failure = "Failed receiving \x7F the reply";
    exchange.failureData = ExchangeFact::Failure{"receive", 110, "ETIMEDOUT", "no reply came"};
    exchange.timedOut = true;
    DeviceHealth health;
    health.reasons = {"a \"reason\"", "another"};
    for (const std::string& written : {JsonDeviceObject("t", device, 1), JsonValueObject("t", value, device, 2),
                                       JsonExchangeObject("t", exchange),
                                       JsonHealthObject("t", device, health, 3)}) {
        EXPECT_EQ(LibraryDump(Json::parse(written)), written);
    }
}

} // namespace
