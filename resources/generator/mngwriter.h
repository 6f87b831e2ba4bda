#pragma once

#include <QByteArray>
#include <QImage>
#include <QVector>

// Writes a looping MNG animation from a list of equally sized frames. Qt reads MNG through the
// image-format plug-in but has no writer for it, so the build assembles the stream itself: every
// frame is stored as an embedded PNG, a FRAM chunk clears the canvas before each frame and sets the
// delay, and a TERM chunk makes readers repeat the sequence for ever.
class MngWriter
{
public:
    explicit MngWriter(int frameDelayMs);

    // Frames must all have the size of the first one; a frame of another size is refused.
    bool addFrame(const QImage &frame);
    int frameCount() const { return m_frames.size(); }

    // The whole stream, or an empty array when there are no frames or a frame fails to encode.
    QByteArray toByteArray() const;

private:
    int m_frameDelayMs;
    QVector<QImage> m_frames;
};
