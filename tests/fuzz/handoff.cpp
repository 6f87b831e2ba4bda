// The hand-off messages a later instance sends over the local socket, decoded as they arrive in
// pieces: the first byte chooses the piece size, the rest is the stream.

#include "app/handoffcodec.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int piece = 1 + data[0];
    const QByteArray stream =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), int(size - 1));
    HandOffCodec codec;
    for (int at = 0; at < stream.size(); at += piece) {
        const bool accepted = codec.feed(stream.mid(at, piece));
        if (accepted == codec.failed())
            std::abort();
        for (const HandOffCodec::Message &message : codec.takeMessages()) {
            if (message.urls.size() > HandOffCodec::MaxUrlsKept)
                std::abort();
        }
        if (!accepted)
            break;
    }
    return 0;
}
