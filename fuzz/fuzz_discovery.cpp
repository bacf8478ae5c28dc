// Any bytes as the discovery endpoint's answer: the check must return an address or none, and
// never crash, leak or run into undefined behaviour.
#include "bridge/HueDiscovery.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The endpoint's body reaches the check as text, decoded from UTF-8.
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)parseHueDiscoveryResponse(reply);
    return 0;
}
