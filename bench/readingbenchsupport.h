#pragma once

// What the reading benchmark's driver measures with: figures printed for the script, the resident
// size, the benchmark document and a clock on a widget's paints.

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace BenchSupport {

inline double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

inline void print(const char *name, double value)
{
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

// The resident size of this process now, in MB.
inline double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

[[noreturn]] inline void fail(const QString &message)
{
    std::fprintf(stderr, "folvane-bench-reading: %s\n", qPrintable(message));
    std::exit(1);
}

// A document of `pages` text, vector and photo pages in turn, in root/bench.pdf.
inline void buildDocument(const QString &makePdfs, const QDir &work, int pages)
{
    work.mkpath(QStringLiteral("pages"));
    work.mkpath(QStringLiteral("root"));
    if (QProcess::execute(makePdfs, {work.filePath(QStringLiteral("pages"))}) != 0)
        fail(QStringLiteral("folvane-bench-pdfs failed"));
    QStringList join{QStringLiteral("--empty"), QStringLiteral("--pages")};
    const QStringList kinds{QStringLiteral("text"), QStringLiteral("vector"), QStringLiteral("photo")};
    for (int i = 0; i < pages; ++i)
        join << work.filePath(QStringLiteral("pages/%1.pdf").arg(kinds.at(i % 3)));
    join << QStringLiteral("--") << work.filePath(QStringLiteral("root/bench.pdf"));
    if (QProcess::execute(QStringLiteral("qpdf"), join) != 0)
        fail(QStringLiteral("qpdf could not build the document"));
}

// Stamps the end of each paint of a widget: the picture is on screen once the view has painted it.
class PaintClock : public QObject
{
public:
    PaintClock(QWidget *widget, const QElapsedTimer &clock) : QObject(widget), m_clock(clock)
    {
        widget->installEventFilter(this);
    }
    qint64 lastPaintNs() const { return m_lastPaint; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        watched->event(event);
        m_inside = false;
        m_lastPaint = m_clock.nsecsElapsed();
        return true;
    }

private:
    const QElapsedTimer &m_clock;
    qint64 m_lastPaint = -1;
    bool m_inside = false;
};

} // namespace BenchSupport
