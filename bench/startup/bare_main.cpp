// The floor of a program's start: a C++ program that prints one line and
// ends, built like udptalvane and linked with the C++ library as it is.
#include <cstdio>
#include <string>

int main()
{
    const std::string line = "bare 1.0\n";
    std::fputs(line.c_str(), stdout);
    return 0;
}
