#pragma once

// The program's exit statuses. Where more than one applies, the first in
// this order wins: 2, 1, 3; a signal that ends the run gives 128 + the
// signal whatever came before (4 is kept for a check that ranks after 3).
inline constexpr int kExitRunOk = 0;       // the file ran to its end, or its loop was stopped
inline constexpr int kExitRunFailed = 1;   // the file failed, or an error ended the run
inline constexpr int kExitCommandLine = 2; // no file on the command line, or a wrong option
// The run went on to its end or its stop, but exchanges failed (no reply, a
// reply that could not be decoded, a request that could not be sent), or a
// capture, CSV or JSON recording stopped for a failed write (its data is not
// all there). An inventory that cannot be written gives 1.
inline constexpr int kExitExchangesFailed = 3;
// The exit status of a run that a signal ended: 128 + the signal.
inline constexpr int kExitSignalBase = 128;
inline constexpr int kExitInventoryChanged = 4; // --fail-on-change, and the devices differ from the old inventory
