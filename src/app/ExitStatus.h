#pragma once

// The program's exit statuses.
inline constexpr int kExitRunOk = 0;       // the file ran to its end, or its loop was stopped
inline constexpr int kExitRunFailed = 1;   // the file failed, or an error ended the run
inline constexpr int kExitCommandLine = 2; // no file on the command line, or a wrong option
inline constexpr int kExitInventoryChanged = 4; // --fail-on-change, and the devices differ from the old inventory
