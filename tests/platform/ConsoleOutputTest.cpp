#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/ConsoleOutput.h"
#include "support/RedirectedStdout.h"

namespace {

// Points standard output at the write end of a pipe while it lives (a file
// cannot show a reader that has gone away).
class StdoutToPipe {
public:
    StdoutToPipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        m_read = ends[0];
        m_stdout.PointAt(ends[1]);
    }
    ~StdoutToPipe()
    {
        Restore();
        if (m_read >= 0) ::close(m_read);
    }
    void Restore() { m_stdout.Restore(); }
    // Everything written so far (the write end is closed first).
    std::string Drain()
    {
        Restore();
        std::string bytes;
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_read, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
        return bytes;
    }
    void CloseReader()
    {
        ::close(m_read);
        m_read = -1;
    }

private:
    RedirectedStdout m_stdout;
    int m_read = -1;
};

TEST(ConsoleOutputTest, WritesTextsAsDataInOrder)
{
    StdoutToPipe pipe;
    std::printf("%s", "stdio first, ");
    WriteConsoleText("100% %s %n\r\n\r\n");
    WriteConsoleText(std::string_view("a\0b", 3));
    WriteConsolePrompt("Enter any key to exit...");
    std::string expected = "stdio first, 100% %s %n\r\n\r\na";
    expected += '\0';
    expected += "bEnter any key to exit...";
    EXPECT_EQ(pipe.Drain(), expected);
}

TEST(ConsoleOutputTest, AClosedReaderIsIgnored)
{
    StdoutToPipe pipe;
    pipe.CloseReader();
    // Neither a signal nor an error may end the program, or stop the output
    // that comes after.
    WriteConsoleText("nobody reads this\r\n\r\n");
    WriteConsolePrompt("Enter any key to exit...");
    pipe.Restore();
    StdoutToPipe next;
    WriteConsoleText("the next entry\r\n\r\n");
    EXPECT_EQ(next.Drain(), "the next entry\r\n\r\n");
}

} // namespace
