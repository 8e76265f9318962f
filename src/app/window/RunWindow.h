#pragma once

// Window mode: shows the dialog modally until the user closes it. Prints a
// clear error and returns non-zero when there is no display.
int RunWindowMode(int argc, char** argv);
