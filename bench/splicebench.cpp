// folvane-bench-splice: the copy task's page splicing against qpdf, and a whole copy of 100 pages
// through the store emulator split into network and splice time.
//
//   folvane-bench-splice --make-pdfs PATH --work DIR [--pages 100] [--repeat 5]
//
// 1. Builds a document of text, vector and photo pages (folvane-bench-pdfs, joined with qpdf) and
//    serves it from the store emulator.
// 2. Fetches every page's copy answer (the one-page PDFs the copy task appends) and keeps them as
//    files f001.pdf ... for both splicers.
// 3. Splice: reading those files and splicing them into one PDF with the client's splicer, in this
//    process, against a whole `qpdf --empty --pages f001.pdf ... -- out.pdf` process; runs
//    alternate, medians of --repeat runs.
// 4. Whole copy: a CopyTask of all pages through the client's network manager over HTTPS, timed
//    from its own signals: network (page request to answer), splice (append on the pool, and the
//    final write), and the rest.

#include "support/storeemulator.h"

#include "client/clientservices.h"
#include "document/service/documentapi.h"
#include "document/service/pdfengine.h"
#include "document/service/webapiprotocolreply.h"
#include "network/networkaccessmanagerex.h"
#include "operations/copytask.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

QTextStream out(stdout);

[[noreturn]] void fail(const QString &text)
{
    QTextStream(stderr) << "folvane-bench-splice: " << text << "\n";
    std::exit(1);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

int run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(-1))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int pageCount(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), pdf});
    process.waitForFinished(-1);
    return process.readAllStandardOutput().trimmed().toInt();
}

// Splices the files with the client's splicer, as the copy task does page by page.
bool spliceOurs(const QStringList &files, const QString &output)
{
    std::unique_ptr<PdfEngine::Splicer> splicer = PdfEngine::createSplicer();
    bool created = false;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const int source = splicer->openSource(file.readAll());
        if (source < 0)
            return false;
        if (!created && !(created = splicer->createOutput(output, splicer->sourceVersion(source))))
            return false;
        if (!splicer->appendPage(source, 1))
            return false;
        splicer->closeSource(source);
    }
    return splicer->closeOutput();
}

struct CopyTimes
{
    double totalMs = 0;
    double permissionMs = 0;
    double networkMs = 0;
    double spliceMs = 0;
    double writeMs = 0;
    bool ok = false;
};

CopyTimes timeCopy(QNetworkAccessManager *manager, const QUrl &docUrl, const QList<int> &pages,
                   const QString &output)
{
    CopyTimes times;
    QElapsedTimer clock;
    qint64 mark = 0;
    auto *task = new CopyTask(docUrl, pages, output, QString(), manager);
    auto lap = [&clock, &mark] {
        const qint64 now = clock.nsecsElapsed();
        const double ms = (now - mark) / 1e6;
        mark = now;
        return ms;
    };
    CommonTask::State previous = task->state();
    QObject::connect(task, &CommonTask::stateChanged, [&](CommonTask::State state) {
        using State = CommonTask::State;
        if (previous == State::CheckingPermission && state == State::Fetching)
            times.permissionMs += lap(); // the store allowed the copy
        else if (state == State::Processing)
            times.networkMs += lap(); // a page arrived
        else if (state == State::Finishing)
            lap(); // every page is appended; the file is written next
        previous = state;
    });
    QObject::connect(task, &CommonTask::progress, [&] { times.spliceMs += lap(); });
    QObject::connect(task, &CommonTask::successfulFinished, [&] { times.ok = true; });
    QEventLoop loop;
    QObject::connect(task, &CommonTask::finished, [&] {
        times.writeMs = lap();
        times.totalMs = clock.nsecsElapsed() / 1e6;
        loop.quit();
    });
    clock.start();
    task->start();
    loop.exec();
    return times;
}

QString ms(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString makePdfs;
    QString work;
    int count = 100;
    int repeat = 5;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--make-pdfs"))
            makePdfs = arguments.at(i + 1);
        else if (arguments.at(i) == QLatin1String("--work"))
            work = arguments.at(i + 1);
        else if (arguments.at(i) == QLatin1String("--pages"))
            count = arguments.at(i + 1).toInt();
        else if (arguments.at(i) == QLatin1String("--repeat"))
            repeat = arguments.at(i + 1).toInt();
    }
    if (makePdfs.isEmpty() || work.isEmpty() || count < 1 || repeat < 1)
        fail(QStringLiteral("usage: --make-pdfs PATH --work DIR [--pages N] [--repeat N]"));

    QDir(work).removeRecursively();
    const QDir dir(work);
    for (const char *sub : {"pages", "root", "answers", "out", "settings"})
        dir.mkpath(QLatin1String(sub));

    // The document: text, vector and photo pages in turn.
    if (run(makePdfs, {dir.filePath(QStringLiteral("pages"))}) != 0)
        fail(QStringLiteral("folvane-bench-pdfs failed"));
    QStringList join{QStringLiteral("--empty"), QStringLiteral("--pages")};
    const QStringList kinds{QStringLiteral("text"), QStringLiteral("vector"), QStringLiteral("photo")};
    for (int i = 0; i < count; ++i)
        join << dir.filePath(QStringLiteral("pages/%1.pdf").arg(kinds.at(i % 3)));
    join << QStringLiteral("--") << dir.filePath(QStringLiteral("root/bench.pdf"));
    if (run(QStringLiteral("qpdf"), join) != 0)
        fail(QStringLiteral("qpdf could not build the document"));

    StoreEmulator store({}, dir.filePath(QStringLiteral("root")));
    if (!store.start())
        fail(store.errorString());
    // The client's services, as its start-up builds them.
    ClientOptions options;
    options.storeUrl = store.baseUrl();
    options.caFile = store.caFile();
    options.settingsDirectory = dir.filePath(QStringLiteral("settings"));
    auto client = std::make_unique<ClientServices>(std::move(options));
    NetworkAccessManagerEx *manager = client->network();
    const QUrl docUrl = store.documentUrl(QStringLiteral("bench"));

    // The copy answers, as the task receives them.
    QStringList files;
    qint64 answerBytes = 0;
    for (int page = 1; page <= count; ++page) {
        std::unique_ptr<WebApiProtocolProxy> reply(
            DocumentApi::send(manager, DocumentApi::pageCopy(docUrl, page, QString())));
        QEventLoop loop;
        QObject::connect(reply.get(), &WebApiProtocolReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (reply->error() != QNetworkReply::NoError || !reply->reply())
            fail(QStringLiteral("page %1: %2").arg(page).arg(reply->errorString()));
        const QByteArray body = reply->reply()->readAll();
        answerBytes += body.size();
        const QString path =
            dir.filePath(QStringLiteral("answers/f%1.pdf").arg(page, 3, 10, QLatin1Char('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
            fail(QStringLiteral("cannot write %1").arg(path));
        files << path;
    }

    // Splicing the same files, alternating with qpdf.
    const QString oursOut = dir.filePath(QStringLiteral("out/ours.pdf"));
    const QString qpdfOut = dir.filePath(QStringLiteral("out/qpdf.pdf"));
    QStringList qpdfArguments{QStringLiteral("--empty"), QStringLiteral("--pages")};
    qpdfArguments << files << QStringLiteral("--") << qpdfOut;
    QList<double> ours;
    QList<double> reference;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!spliceOurs(files, oursOut))
            fail(QStringLiteral("our splice failed"));
        ours << clock.nsecsElapsed() / 1e6;
        clock.restart();
        if (run(QStringLiteral("qpdf"), qpdfArguments) != 0)
            fail(QStringLiteral("qpdf splice failed"));
        reference << clock.nsecsElapsed() / 1e6;
    }
    if (pageCount(oursOut) != count || pageCount(qpdfOut) != count)
        fail(QStringLiteral("a spliced file lacks pages"));

    // Whole copies through the emulator.
    QList<int> pages;
    for (int page = 1; page <= count; ++page)
        pages << page;
    QList<CopyTimes> copies;
    for (int i = 0; i < qMax(3, repeat / 2); ++i) {
        const CopyTimes times =
            timeCopy(manager, docUrl, pages, dir.filePath(QStringLiteral("out/copy.pdf")));
        if (!times.ok || pageCount(dir.filePath(QStringLiteral("out/copy.pdf"))) != count)
            fail(QStringLiteral("the copy failed"));
        copies << times;
    }
    auto medianOf = [&copies](double CopyTimes::*field) {
        QList<double> values;
        for (const CopyTimes &times : copies)
            values << times.*field;
        return median(values);
    };

    const double oursMs = median(ours);
    const double qpdfMs = median(reference);
    out << "Splice of " << count << " one-page copy answers (" << answerBytes / 1024 << " KiB), median of "
        << repeat << " runs:\n\n";
    out << "| splicer | ms | ratio to qpdf | output KiB |\n|---|---:|---:|---:|\n";
    out << "| ours (read files, splice, write) | " << ms(oursMs) << " | "
        << QString::number(oursMs / qpdfMs, 'f', 2) << " | " << QFileInfo(oursOut).size() / 1024 << " |\n";
    out << "| qpdf --empty --pages ... (process) | " << ms(qpdfMs) << " | 1.00 | "
        << QFileInfo(qpdfOut).size() / 1024 << " |\n\n";
    out << "Whole copy of " << count
        << " pages through the emulator (CopyTask, HTTPS on loopback), median of " << copies.size()
        << " runs:\n\n";
    out << "| total ms | permission ms | network ms | splice ms (appends) | write ms (final file) |\n"
        << "|---:|---:|---:|---:|---:|\n";
    out << "| " << ms(medianOf(&CopyTimes::totalMs)) << " | " << ms(medianOf(&CopyTimes::permissionMs))
        << " | " << ms(medianOf(&CopyTimes::networkMs)) << " | " << ms(medianOf(&CopyTimes::spliceMs))
        << " | " << ms(medianOf(&CopyTimes::writeMs)) << " |\n\n";
    out << (oursMs <= qpdfMs ? "Target met" : "Target missed") << ": splice at most 1.0 x qpdf's time (ratio "
        << QString::number(oursMs / qpdfMs, 'f', 2) << ").\n";
    out.flush();

    client.reset();
    return 0;
}
