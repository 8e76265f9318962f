// A request file read once, as a stream, into parsed lines: the line rule in
// pieces of any size, lines too long to be commands, the bound on the whole
// file, FIFOs and pipes that wait or never end, and the stop.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "batch/RequestFileLineSplitter.h"
#include "batch/RequestFileLines.h"
#include "batch/RequestFileReader.h"
#include "support/FifoFeeder.h"
#include "text/TextTrim.h"

namespace {

using namespace std::string_literals;

// What a read kept, one text per line: "<kind> <text> -> <data>", the data
// of a frame in hex.
std::vector<std::string> Describe(const CRequestFileLines& lines)
{
    static const char* const kKinds[] = {"skip", "gateway", "log", "sleep", "loop", "request"};
    std::vector<std::string> texts;
    CRequestFileLines::Cursor cursor = lines.Lines();
    RequestFileLineView line;
    while (cursor.Next(line)) {
        std::string data;
        if (line.kind == LineKind::Request && !line.failed) {
            for (unsigned char byte : line.data) data += "0123456789ABCDEF"[byte >> 4], data += "0123456789ABCDEF"[byte & 15];
        } else {
            data = std::string(line.data);
        }
        std::string text = kKinds[static_cast<int>(line.kind)] + " "s + std::string(line.text);
        if (line.hasValue || !data.empty()) text += " -> " + data;
        texts.push_back(text);
    }
    return texts;
}

class RequestFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        m_dir = std::filesystem::temp_directory_path() /
                ("udpt_reader_" + std::to_string(random()) + "_" + std::to_string(random()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }
    std::string WriteBytes(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
        return PathOf(name);
    }
    std::string Fifo(const std::string& name) const
    {
        EXPECT_TRUE(MakeFifo(PathOf(name)));
        return PathOf(name);
    }

    std::filesystem::path m_dir;
};

// The splitter cuts a text as SplitRequestFileLines does (then trimmed),
// however the text is cut into the pieces it is fed.
TEST(RequestFileLineSplitterTest, CutsAsTheGrammarDoesInPiecesOfAnySize)
{
    const std::vector<std::string> texts = {
        "",        "Loop",          "a\r\nb\r\n", "a\nb\rc\n",   " a \r\n\t b\t\n", "a\r\r\nb",
        "a\rb\r",  "\r\n\r\n",      "\n",         "  x  y  \n ", "a\nb\r\nc\r\nd",
        // A byte-order mark, whole or cut short, at the start and elsewhere.
        "\xEF\xBB\xBFLoop\r\nSleep=1\r\n", "\xEF\xBB\xBF", "\xEF\xBB\xBF\r\n", "\xEF\xBB\xBF Loop",
        "\xEF\xBB\xBF\xEF\xBB\xBFx", "a\xEF\xBB\xBF", "\n\xEF\xBB\xBFx", "\xEF\xBBLoop", "\xEF\xBB", "\xEF\n",
    };
    for (const std::string& text : texts) {
        std::vector<std::string> expected;
        for (const std::string& line : SplitRequestFileLines(text)) expected.push_back(TrimWhiteSpace(line));
        for (std::size_t piece : {1u, 2u, 3u, 1000u}) {
            std::vector<std::string> lines;
            CRequestFileLineSplitter splitter;
            auto sink = [&](std::string_view line, std::size_t length) {
                EXPECT_EQ(line.size(), length);
                lines.emplace_back(line);
            };
            for (std::size_t at = 0; at < text.size(); at += piece) splitter.Feed(std::string_view(text).substr(at, piece), sink);
            splitter.Finish(sink);
            EXPECT_EQ(lines, expected) << "text \"" << text << "\" in pieces of " << piece;
        }
    }
}

// Lines of a CR LF file with LF lines appended (echo >> file), and the text
// ending at its first NUL, are kept as they are played.
TEST_F(RequestFileReaderTest, KeepsEveryLineOfMixedLineEndsUpToTheFirstNul)
{
    const std::string path = WriteBytes("mixed.txt", "# example\r\nGWIPADDR=10.0.0.1,20004\r\nLogFileName= run.log \r\n"
                                                     "Loop\r\n02 80 00 00\r\nSleep=100\n82,A6,4E,0B,12,34,03,00\n"
                                                     "\n  , ,\nzz\0Sleep=1\n"s);
    RequestFileRead read = ReadRequestFile(path, {}, {});
    ASSERT_EQ(read.status, RequestFileRead::Status::Read);
    EXPECT_EQ(Describe(read.lines), (std::vector<std::string>{
                                        "gateway GWIPADDR=10.0.0.1,20004 -> 10.0.0.1,20004",
                                        "log LogFileName= run.log -> run.log",
                                        "loop Loop",
                                        "request 02 80 00 00 -> 0280000082",
                                        "sleep Sleep=100 -> 100",
                                        "request 82,A6,4E,0B,12,34,03,00 -> 82A64E0B1234030044",
                                        "request , ,",
                                        "request zz -> Invalid request field: zz.",
                                    }));
}

// The first pass ends at a line that fails whatever happens, so the lines
// after it are read (the file stays bounded) but not kept.
TEST_F(RequestFileReaderTest, KeepsNoLineAfterOneThatFailsWhateverHappens)
{
    for (const char* failing : {"Sleep", "GWIPADDR=10.0.0.1", "LogFileName", "0 2 8", "G"}) {
        SCOPED_TRACE(failing);
        RequestFileRead read =
            ReadRequestFile(WriteBytes("fail.txt", "02 80 00 00\r\n"s + failing + "\r\nLoop\r\n02 80 00 00\r\n"), {}, {});
        ASSERT_EQ(read.status, RequestFileRead::Status::Read);
        EXPECT_EQ(read.lines.Count(), 2u);
    }
}

// A line longer than 64 KiB (trimmed) cannot be a command: it fails at once,
// showing its first 512 bytes and its length; a comment that long is skipped.
TEST_F(RequestFileReaderTest, ALineLongerThan64KiBIsNoCommand)
{
    const std::string bytes(kMaxCommandLineBytes + 1, 'A');
    const std::string head = bytes.substr(0, kShownLongLineBytes);
    struct Case {
        std::string line;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"\t " + bytes + " \r",
         {"request " + head + " -> Invalid request: " + head + "... (65537 bytes)."}},
        {"Sleep=" + bytes, {"request Sleep=" + head.substr(6) + " -> Invalid request: Sleep=" + head.substr(6) +
                                "... (65543 bytes)."}},
        {"#" + bytes, {}},
        // At the bound the line is read as any other.
        {bytes.substr(1), {"request " + bytes.substr(1) + " -> Invalid request: " + bytes.substr(1) + "."}},
    };
    for (const Case& c : cases) {
        RequestFileRead read = ReadRequestFile(WriteBytes("long.txt", "# before\r\n" + c.line + "\r\nLoop\r\n"), {}, {});
        ASSERT_EQ(read.status, RequestFileRead::Status::Read);
        std::vector<std::string> kept = c.kept;
        if (c.kept.empty()) kept.push_back("loop Loop");
        EXPECT_EQ(Describe(read.lines), kept) << c.line.substr(0, 20);
    }
}

// A text of more bytes than allowed is not taken: a regular file, and a FIFO
// whose writer never stops (as /dev/zero would, were it not all NULs),
// stop being read just past the bound.
TEST_F(RequestFileReaderTest, TheMostBytesBoundRegularFilesAndEndlessSources)
{
    RequestFileReadOptions options;
    options.maxFileSize = 1000;
    EXPECT_EQ(ReadRequestFile(WriteBytes("1000.txt", std::string(1000, '#')), options, {}).status,
              RequestFileRead::Status::Read);
    // The bytes after a NUL are not counted: they are never read.
    EXPECT_EQ(ReadRequestFile(WriteBytes("nul.txt", std::string(10, '#') + '\0' + std::string(5000, '#')), options, {})
                  .status,
              RequestFileRead::Status::Read);
    RequestFileRead tooLarge = ReadRequestFile(WriteBytes("1001.txt", std::string(1001, '#')), options, {});
    EXPECT_EQ(tooLarge.status, RequestFileRead::Status::TooLarge);
    EXPECT_EQ(RequestFileReadProblemText(tooLarge, "r.txt", 1000),
              "The request file r.txt holds more than 1000 bytes, the most a run reads (--max-file-size).\n");

    const std::string fifo = Fifo("endless");
    constexpr std::size_t kBudget = 64u << 20;
    FifoFeeder feeder(fifo, "# a comment line\r\n02 80 00 00\r\n", kBudget);
    options.maxFileSize = 1u << 20;
    EXPECT_EQ(ReadRequestFile(fifo, options, {}).status, RequestFileRead::Status::TooLarge);
    EXPECT_LT(feeder.Written(), kBudget);
}

// A FIFO opens at once; its reading waits for a writer, and then for its
// bytes, until the writer goes.
TEST_F(RequestFileReaderTest, AFifoIsReadAsItsWriterGivesIt)
{
    const std::string fifo = Fifo("fed");
    const std::string text = "Loop\n02 80 00 00\n";
    FifoFeeder feeder(fifo, text, text.size());
    int waits = 0;
    int ends = 0;
    RequestFileReadOptions options;
    options.waitHook = [&](const RequestFileWait& wait) {
        EXPECT_EQ(wait.path, fifo);
        ++(wait.ended ? ends : waits);
        return false;
    };
    RequestFileRead read = ReadRequestFile(fifo, options, {});
    ASSERT_EQ(read.status, RequestFileRead::Status::Read);
    EXPECT_EQ(Describe(read.lines), (std::vector<std::string>{"loop Loop", "request 02 80 00 00 -> 0280000082"}));
    EXPECT_GE(waits, 1);
    EXPECT_GE(ends, 1);
}

// A stop (or the wait hook) ends the wait for a FIFO's writer, and the
// reading of a source that never ends.
TEST_F(RequestFileReaderTest, AStopEndsTheWaitForAWriterAndTheReadingOfAnEndlessSource)
{
    for (bool byHook : {false, true}) {
        SCOPED_TRACE(byHook ? "the hook cancels" : "a stop");
        const std::string fifo = Fifo(byHook ? "hooked" : "stopped");
        int waits = 0;
        bool ended = false;
        std::atomic<bool> stop{false};
        RequestFileReadOptions options;
        options.waitHook = [&](const RequestFileWait& wait) {
            if (wait.ended) return ended = true, false;
            // Some slices of the wait go by first.
            if (++waits == 3 && !byHook) stop = true;
            return byHook && waits == 3;
        };
        RequestFileRead read = ReadRequestFile(fifo, options, [&] { return stop.load(); });
        EXPECT_EQ(read.status, RequestFileRead::Status::Stopped);
        EXPECT_TRUE(read.beforeFirstByte);
        EXPECT_EQ(waits, 3);
        EXPECT_TRUE(ended);
        EXPECT_EQ(RequestFileReadProblemText(read, "f", 0),
                  "The run was stopped while the request file f waited for a writer.\n");
    }

    const std::string fifo = Fifo("endless");
    FifoFeeder feeder(fifo, "# comment\n", 64u << 20);
    int asked = 0;
    RequestFileRead read = ReadRequestFile(fifo, {}, [&] { return ++asked > 50; });
    EXPECT_EQ(read.status, RequestFileRead::Status::Stopped);
    EXPECT_FALSE(read.beforeFirstByte);
    EXPECT_EQ(RequestFileReadProblemText(read, "f", 0), "The run was stopped while the request file f was read.\n");
}

TEST_F(RequestFileReaderTest, WhatCannotBeOpenedSaysWhy)
{
    EXPECT_EQ(ReadRequestFile(PathOf("missing.txt"), {}, {}).osError, ENOENT);
    RequestFileRead folder = ReadRequestFile(m_dir.string(), {}, {});
    EXPECT_EQ(folder.status, RequestFileRead::Status::CannotOpen);
    EXPECT_EQ(folder.osError, EISDIR);
    // /dev/zero's text ends at its first byte.
    RequestFileRead zero = ReadRequestFile("/dev/zero", {}, {});
    EXPECT_EQ(zero.status, RequestFileRead::Status::Read);
    EXPECT_TRUE(zero.lines.Empty());
}

// Lines of every size come back from the packed list as they went in.
TEST(RequestFileLinesTest, GivesBackWhatWasAppended)
{
    const std::vector<RequestFileLine> lines = {
        {LineKind::Request, false, false, "02 80", "\x02\x80\x00\x82"s},
        {LineKind::Sleep, true, false, "Sleep=", ""},
        {LineKind::Gateway, false, false, std::string(kMaxCommandLineBytes, 'g'), ""},
        {LineKind::Request, false, true, std::string(200, 'r'), std::string(16500, 'e')},
        {LineKind::Loop, false, false, "Loop", ""},
    };
    CRequestFileLines packed;
    for (const RequestFileLine& line : lines) packed.Append(ViewOf(line));
    EXPECT_EQ(packed.Count(), lines.size());
    CRequestFileLines::Cursor cursor = packed.Lines();
    RequestFileLineView view;
    for (const RequestFileLine& line : lines) {
        ASSERT_TRUE(cursor.Next(view));
        EXPECT_EQ(view.kind, line.kind);
        EXPECT_EQ(view.hasValue, line.hasValue);
        EXPECT_EQ(view.failed, line.failed);
        EXPECT_EQ(view.text, line.text);
        EXPECT_EQ(view.data, line.data);
    }
    EXPECT_FALSE(cursor.Next(view));
}

}  // namespace
