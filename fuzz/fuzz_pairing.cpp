// Any bytes as the bridge's answer to a pairing request: the decoder must return entries or
// none, and never crash, leak or run into undefined behaviour.
#include "bridge/HuePairing.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // As manageBridge hands it over: the reply as text, back to UTF-8.
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)decodePairingAnswer(reply.toUtf8());
    return 0;
}
