// folvane-resgen: the build's helper that turns icons rendered from the icon theme into the images
// the application needs and that no single theme icon provides: frames cut from an animation strip,
// looping MNG animations and icons with an emblem.
//
//   folvane-resgen pick <strip.png> <count> <output pattern with %1>
//       Cuts the vertical strip of square frames into frames and writes <count> of them, evenly
//       spread over the strip, as PNG files numbered from 1.
//   folvane-resgen animate <out.mng> <frame delay ms> <strip.png> [<background.png>]
//       Writes every frame of the strip as a looping MNG. With a background, each frame is the
//       background with the strip's frame drawn over its bottom-right corner.
//   folvane-resgen emblem <out.png> <base.png> <emblem.png>
//       Draws the emblem over the base image's bottom-right corner.

#include "mngwriter.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QStringList>
#include <QVector>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "folvane-resgen: %s\n", qPrintable(message));
    return 1;
}

bool loadImage(const QString &path, QImage *image, QString *error)
{
    *image = QImage(path);
    if (image->isNull()) {
        *error = QStringLiteral("cannot read image %1").arg(path);
        return false;
    }
    *image = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

// The square frames of a vertical strip, top to bottom.
bool splitStrip(const QString &path, QVector<QImage> *frames, QString *error)
{
    QImage strip;
    if (!loadImage(path, &strip, error))
        return false;
    const int side = strip.width();
    if (side <= 0 || strip.height() % side != 0) {
        *error = QStringLiteral("%1 is not a strip of square frames (%2 x %3)")
                     .arg(path)
                     .arg(strip.width())
                     .arg(strip.height());
        return false;
    }
    for (int y = 0; y < strip.height(); y += side)
        frames->append(strip.copy(0, y, side, side));
    return true;
}

QImage overlayBottomRight(const QImage &base, const QImage &overlay)
{
    QImage result = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.drawImage(result.width() - overlay.width(), result.height() - overlay.height(), overlay);
    painter.end();
    return result;
}

bool saveImage(const QImage &image, const QString &path, QString *error)
{
    QSaveFile file(path);
    // commit() does not notice a failed flush of the write buffer: flush first (a file not
    // committed is dropped when it goes).
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.flush() || !file.commit()) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

int pick(const QStringList &args)
{
    bool countOk = false;
    const int count = args.value(1).toInt(&countOk);
    const QString pattern = args.value(2);
    if (args.size() != 3 || !countOk || count <= 0 || !pattern.contains(QLatin1String("%1")))
        return fail(QStringLiteral("usage: pick <strip.png> <count> <output pattern with %1>"));

    QVector<QImage> frames;
    QString error;
    if (!splitStrip(args.at(0), &frames, &error))
        return fail(error);
    if (frames.size() < count)
        return fail(QStringLiteral("the strip has %1 frames, %2 wanted").arg(frames.size()).arg(count));
    for (int k = 0; k < count; ++k) {
        if (!saveImage(frames.at(k * frames.size() / count), pattern.arg(k + 1), &error))
            return fail(error);
    }
    return 0;
}

int animate(const QStringList &args)
{
    bool delayOk = false;
    const int delay = args.value(1).toInt(&delayOk);
    if ((args.size() != 3 && args.size() != 4) || !delayOk || delay <= 0)
        return fail(
            QStringLiteral("usage: animate <out.mng> <frame delay ms> <strip.png> [<background.png>]"));

    QVector<QImage> frames;
    QString error;
    if (!splitStrip(args.at(2), &frames, &error))
        return fail(error);
    QImage background;
    if (args.size() == 4 && !loadImage(args.at(3), &background, &error))
        return fail(error);

    MngWriter writer(delay);
    for (const QImage &frame : qAsConst(frames)) {
        if (!writer.addFrame(background.isNull() ? frame : overlayBottomRight(background, frame)))
            return fail(QStringLiteral("frames of %1 differ in size").arg(args.at(2)));
    }
    const QByteArray mng = writer.toByteArray();
    QSaveFile file(args.at(0));
    if (mng.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(mng) != mng.size() || !file.flush() ||
        !file.commit())
        return fail(QStringLiteral("cannot write %1").arg(args.at(0)));
    return 0;
}

int emblem(const QStringList &args)
{
    if (args.size() != 3)
        return fail(QStringLiteral("usage: emblem <out.png> <base.png> <emblem.png>"));
    QImage base;
    QImage mark;
    QString error;
    if (!loadImage(args.at(1), &base, &error) || !loadImage(args.at(2), &mark, &error))
        return fail(error);
    if (!saveImage(overlayBottomRight(base, mark), args.at(0), &error))
        return fail(error);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QLatin1String("pick"))
        return pick(args);
    if (command == QLatin1String("animate"))
        return animate(args);
    if (command == QLatin1String("emblem"))
        return emblem(args);
    return fail(QStringLiteral("unknown command \"%1\"; use pick, animate or emblem").arg(command));
}
