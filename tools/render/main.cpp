// folvane-render PDF OUT.bmp DPI [mono] [--repeat N] [--warmup N]
//
// Renders page 1 of PDF through PageRasterizer, exactly as the page-image reply does (on a rendering
// pool and with a memory manager of its own, as the client's start-up builds them), and writes the
// BMP. With --repeat N it renders N times in this process and prints the median milliseconds per
// render (PDF bytes to BMP bytes, including the hand-over from the thread pool) on its last line.
// --warmup N renders N times first without timing them: the first renderings of a process pay for
// font set-up and for the allocator growing its heap, which a running client has long paid.

#include "document/service/memorymanager.h"
#include "document/service/pagerasterizer.h"
#include "document/service/renderpool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int usage()
{
    QTextStream(stderr) << "usage: folvane-render PDF OUT.bmp DPI [mono] [--repeat N] [--warmup N]\n";
    return 2;
}

} // namespace

int render(int argc, char *argv[], bool *renderingsEnded)
{
    QCoreApplication app(argc, argv);
    MemoryManager memory;
    RenderPool pool;
    // A page given up after the time limit leaves its thread inside the PDF engine.
    struct ShutDown
    {
        RenderPool &pool;
        bool *ended;
        ~ShutDown() { *ended = pool.shutdown(200); }
    } shutDown{pool, renderingsEnded};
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

    QByteArray image;
    double reduction = 1;
    bool timedOut = false;
    std::vector<double> times;
    for (int i = 0; i < warmup + repeat; ++i) {
        QEventLoop loop;
        QElapsedTimer timer;
        timer.start();
        PageRasterizer::Options options;
        options.pool = &pool;
        options.memory = &memory;
        PageRasterizer rasterizer(pdf, dpi, mono, options);
        QObject::connect(&rasterizer, &PageRasterizer::pageReady, &loop, [&](const QByteArray &bmp) {
            if (i >= warmup)
                times.push_back(timer.nsecsElapsed() / 1e6);
            image = bmp;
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
    if (!output.open(QIODevice::WriteOnly) || output.write(image) != image.size() || !output.commit()) {
        QTextStream(stderr) << "cannot write " << args.at(1) << ": " << output.errorString() << "\n";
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
    bool renderingsEnded = true;
    const int code = render(argc, argv, &renderingsEnded);
    if (!renderingsEnded) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
