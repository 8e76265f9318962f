#pragma once

#include <functional>

// Asked between the slices of a wait (see UdpSocket::SetWaitSlicing): true
// ends the wait at once, as cancelled (ECANCELED).
using WaitCancelled = std::function<bool()>;
