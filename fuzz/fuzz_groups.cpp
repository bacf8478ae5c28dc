// Any bytes as the bridge's groups reply: the decoder must return a value or none, and never
// crash, leak or run into undefined behaviour.
#include "bridge/HueCommunicationGroups.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)HueCommunicationGroups::decode(
        reply, QStringLiteral("127.0.0.1"), QStringLiteral("fuzzkey"));
    return 0;
}
