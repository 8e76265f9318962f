// The facts of any received message, read as a reply of the gateway and of
// a device, then taken into a device store and a trend series.
#include <cstddef>
#include <cstdint>

#include "facts/DeviceStore.h"
#include "facts/FactStream.h"
#include "facts/ReplyFacts.h"
#include "trends/TrendSeries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDeviceStore store;
    CTrendSeries series(CTrendSeries::Limits{16, 1, 2, 4});
    for (bool fromGateway : {false, true}) {
        HartReplyContext context;
        context.fromGateway = fromGateway;
        const ReplyFacts facts = ReadReplyFacts(data, size, context, static_cast<int64_t>(size));
        store.Apply(facts, 0);
        for (const ProcessValue& value : facts.values) series.Add(value.time, value.value);
    }
    for (const DeviceRecord& device : store.Devices()) static_cast<void>(DeviceDisplayName(device));
    static_cast<void>(series.Query(0, 1 << 20, 7));
    return 0;
}
