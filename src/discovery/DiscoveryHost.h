#pragma once

#include <string>

#include "log/MessageSink.h"

// What device discovery needs of the program around it besides the gateway
// session: the place its texts go (the session's sink) and the Device Tag
// list. The dialog implements it; tests can use a small recorder.
class IDiscoveryHost : public virtual IMessageSink {
public:
    // The Device Tag list: a tag appended, an entry selected.
    virtual void AddDeviceTag(const std::string& tag) = 0;
    virtual void SelectDeviceTag(int index) = 0;
};
