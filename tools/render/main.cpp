// folvane-render PDF OUT.bmp DPI [mono] [--repeat N] [--warmup N]
//
// Renders page 1 of PDF through PageRasterizer, exactly as the page-image reply does (in a rendering
// worker of a pool of its own, with a memory manager, as the client's start-up builds them), and
// writes the BMP. With --repeat N it renders N times and prints the median milliseconds per render
// (the page handed to the worker to the picture back in this process) on its last line. The PDF is
// sealed once, as the page store keeps a page, and every rendering hands the same memfd over. --warmup N
// renders N times first without timing them: the first renderings pay for font set-up and for the allocator
// growing its heap, which a running client has long paid.
// --in-process renders with the engine in this process instead (the BMP file and the decoded
// picture, as the client did before it had workers), the reference the workers' cost is measured
// against.

#include "document/engine/pagerenderer.h"
#include "document/renderipc/bmpfile.h"
#include "document/service/memorymanager.h"
#include "document/service/pagerasterizer.h"
#include "document/service/renderpool.h"
#include "document/service/sealedpdf.h"
#include "network/savefile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

int usage()
{
    QTextStream(stderr)
        << "usage: folvane-render PDF OUT.bmp DPI [mono] [--repeat N] [--warmup N] [--in-process]\n";
    return 2;
}

} // namespace

int render(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    MemoryManager memory;
    RenderPool pool;
    QStringList args = app.arguments().mid(1);
    // Takes "--name N" out of the arguments; false when N is missing or below the minimum.
    auto takeCount = [&args](const QString &name, int minimum, int *count) {
        const int at = args.indexOf(name);
        if (at < 0)
            return true;
        bool ok = false;
        *count = args.value(at + 1).toInt(&ok);
        args.erase(args.begin() + at, args.begin() + qMin(at + 2, args.size()));
        return ok && *count >= minimum;
    };
    int repeat = 1;
    int warmup = 0;
    if (!takeCount(QStringLiteral("--repeat"), 1, &repeat) ||
        !takeCount(QStringLiteral("--warmup"), 0, &warmup))
        return usage();
    const bool inProcess = args.removeAll(QStringLiteral("--in-process")) > 0;
    bool mono = false;
    if (args.size() == 4 && args.at(3) == QLatin1String("mono")) {
        mono = true;
        args.removeLast();
    }
    if (args.size() != 3)
        return usage();
    bool ok = false;
    const double dpi = args.at(2).toDouble(&ok);
    if (!ok)
        return usage();

    QFile input(args.at(0));
    if (!input.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "cannot read " << args.at(0) << ": " << input.errorString() << "\n";
        return 1;
    }
    const QByteArray pdf = input.readAll();
    const std::shared_ptr<const SealedPdf> sealed = inProcess ? nullptr : SealedPdf::copyOf(pdf);

    QByteArray image;
    double reduction = 1;
    bool timedOut = false;
    std::vector<double> times;
    if (!inProcess) {
        // The workers set themselves up before the first timed rendering.
        QEventLoop loop;
        QObject::connect(&pool, &RenderPool::workerReady, &loop, &QEventLoop::quit);
        if (pool.idleWorkers() == 0)
            loop.exec();
    }
    for (int i = 0; i < warmup + repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (inProcess) {
            // As the client rendered before it had workers: the BMP file and the decoded picture.
            PageRenderer::Limits limits;
            limits.maxPixels = PageRasterizer::MaxPixels;
            PageRenderer::Result result = PageRenderer::render(pdf, dpi, mono, limits);
            const BmpFile::Layout layout = result.layout();
            QImage picture;
            if (!result.isNull()) {
                picture =
                    QImage(layout.width, layout.height, mono ? QImage::Format_Mono : QImage::Format_RGB32);
                BmpFile::rowsToPicture(layout, result.rows.constData(), picture.bits());
                image = std::move(result.rows);
                image.prepend(layout.fileHeaders());
            } else {
                image.clear();
            }
            reduction = result.reductionFactor;
            if (i >= warmup)
                times.push_back(timer.nsecsElapsed() / 1e6);
            continue;
        }
        QEventLoop loop;
        PageRasterizer::Options options;
        options.pool = &pool;
        options.memory = &memory;
        PageRasterizer rasterizer(sealed, dpi, mono, options);
        QObject::connect(&rasterizer, &PageRasterizer::pageReady, &loop, [&] {
            // The picture is what a viewer shows; the BMP file is made only for the output file.
            if (i >= warmup)
                times.push_back(timer.nsecsElapsed() / 1e6);
            image = rasterizer.image();
            reduction = rasterizer.reductionFactor();
            timedOut = rasterizer.timedOut();
            loop.quit();
        });
        loop.exec();
    }
    if (image.isEmpty()) {
        QTextStream(stderr) << (timedOut ? "rendering took too long: " : "nothing could be rendered from ")
                            << args.at(0) << "\n";
        return 1;
    }

    QSaveFile output(args.at(1));
    QString error;
    if (!output.open(QIODevice::WriteOnly) || output.write(image) != image.size()) {
        error = output.errorString();
        output.cancelWriting();
    } else {
        commitSaveFile(output, &error);
    }
    if (!error.isEmpty()) {
        QTextStream(stderr) << "cannot write " << args.at(1) << ": " << error << "\n";
        return 1;
    }

    QTextStream out(stdout);
    if (reduction != 1)
        out << "reduction factor " << reduction << "\n";
    if (repeat > 1) {
        std::sort(times.begin(), times.end());
        const size_t n = times.size();
        const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
        out << "median ms " << QString::number(median, 'f', 2) << "\n";
    }
    return 0;
}

int main(int argc, char *argv[])
{
    return render(argc, argv);
}
