// Loads every icon, animation and template the application refers to by resource path, so that a
// name missing from the build, an image that does not decode or renders empty, or an animation that
// does not play fails here rather than as a blank button in the running application.

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The number of pixels that are not fully transparent. A theme icon rendered without its style sheet
// or from a missing file comes out as an empty canvas of the right size.
int visiblePixels(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void images_data();
    void images();
    void windowIcon();
    void animations_data();
    void animations();
    void htmlTemplates_data();
    void htmlTemplates();
    void noBuiltInUserManual();
    void helpDocument();
};

void TestResources::images_data()
{
    QTest::addColumn<QString>("path");
    // The size the name or the user promises; an empty size where any size will do.
    QTest::addColumn<QSize>("size");

    const QSize any;
    const char *const anySize[] = {
        ":/Logo.png",
        ":/icons/actions/Settings.png",
        ":/icons/actions/Exit.png",
        ":/icons/actions/OpenNewTab.png",
        ":/icons/actions/Fullscreen.png",
        ":/icons/actions/HorzButton.png",
        ":/icons/actions/AddFavourites.png",
        ":/icons/actions/DelFavourites.png",
        ":/icons/actions/CloseTab.png",
        ":/icons/actions/Print.png",
        ":/icons/actions/Copy.png",
        ":/icons/actions/Refresh.png",
        ":/icons/actions/MoveFirst.png",
        ":/icons/actions/MovePrev.png",
        ":/icons/actions/MoveNext.png",
        ":/icons/actions/MoveLast.png",
        ":/icons/actions/ZoomIn.png",
        ":/icons/actions/ZoomOut.png",
        ":/icons/actions/ZoomWidth.png",
        ":/icons/actions/ZoomPage.png",
        ":/icons/actions/RotateLeft.png",
        ":/icons/actions/RotateRight.png",
        ":/icons/actions/Invert.png",
        ":/icons/actions/AddBookmark.png",
        ":/icons/actions/RemoveBookmark.png",
        ":/icons/actions/ThumbBookmark.png",
        ":/BrowserWidget/back.png",
        ":/BrowserWidget/forward.png",
        ":/BrowserWidget/refresh.png",
        ":/BrowserWidget/stop.png",
        ":/status/Alert.png",
        ":/DocumentWidget/TabLeft.png",
        ":/DocumentWidget/TabRight.png",
        ":/DocumentWidget/TabDown.png",
        ":/DocumentWidget/AccessDenied.png",
        ":/DocumentWidget/AccessDeniedSmall.png",
        ":/DocumentWidget/ErrorLoading.png",
        ":/DocumentWidget/ErrorLoadingSmall.png",
        ":/DocumentWidget/SearchResultPage.png",
        ":/operationsPanel/abortOperation.png",
        ":/operationsPanel/deleteOperation.png",
        ":/operationsPanel/titlebar/closePanel.png",
        ":/operationsPanel/titlebar/clearSuccessful.png",
        ":/operationsPanel/titlebar/clearFinished.png",
    };
    for (const char *path : anySize)
        QTest::newRow(path) << QString::fromLatin1(path) << any;

    for (const int side : {16, 32, 48, 256, 512}) {
        const QString path = QStringLiteral(":/MainIcon/%1.png").arg(side);
        QTest::newRow(qPrintable(path)) << path << QSize(side, side);
    }
    QTest::newRow("cart/basket48") << ":/cart/basket48.png" << QSize(48, 48);
    QTest::newRow("cart/basketCheck48") << ":/cart/basketCheck48.png" << QSize(48, 48);
    QTest::newRow("cart/basketFail48") << ":/cart/basketFail48.png" << QSize(48, 48);
    QTest::newRow("cart/basketPlus24") << ":/cart/basketPlus24.png" << QSize(24, 24);
    QTest::newRow("cart/basketMinus24") << ":/cart/basketMinus24.png" << QSize(24, 24);

    // The tab bar builds its eight progress frames from this pattern; each is a tab icon.
    for (int frame = 1; frame <= 8; ++frame) {
        const QString path = QStringLiteral(":/icons/progress/shoot%1.png").arg(frame);
        QTest::newRow(qPrintable(path)) << path << QSize(16, 16);
    }
}

void TestResources::images()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    QVERIFY2(QFileInfo::exists(path), "resource missing from the build");
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    if (size.isValid())
        QCOMPARE(image.size(), size);
    QVERIFY2(visiblePixels(image) > 0, "the image is fully transparent");
}

void TestResources::windowIcon()
{
    // The main window's icon is one QIcon made of these files; a window manager picks the size.
    QIcon icon;
    for (const int side : {16, 32, 48, 256, 512})
        icon.addFile(QStringLiteral(":/MainIcon/%1.png").arg(side));
    const QList<QSize> expected = {QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(256, 256),
                                   QSize(512, 512)};
    QCOMPARE(icon.availableSizes(), expected);

    // The progress frames differ from one to the next, so the tab icon visibly turns.
    for (int frame = 1; frame <= 8; ++frame) {
        const QImage current(QStringLiteral(":/icons/progress/shoot%1.png").arg(frame));
        const QImage next(QStringLiteral(":/icons/progress/shoot%1.png").arg(frame % 8 + 1));
        QVERIFY2(current != next, qPrintable(QStringLiteral("frame %1 equals the next").arg(frame)));
    }
}

void TestResources::animations_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("frameSize");

    QTest::newRow("page widget progress") << ":/icons/progress/Progress.mng" << QSize(44, 44);
    QTest::newRow("shopping cart popup") << ":/cart/ShoppingCart.mng" << QSize(48, 48);
}

void TestResources::animations()
{
    QFETCH(QString, path);
    QFETCH(QSize, frameSize);

    QVERIFY2(QImageReader::supportedImageFormats().contains("mng"),
             "no MNG image plug-in: install qt5-image-formats-plugins");
    QVERIFY2(QFileInfo::exists(path), "resource missing from the build");

    // Every frame decodes at the frame size, differs from the frame before and covers about as much
    // as the first: frames drawn over the remains of earlier ones would cover more and more.
    QMovie reader(path);
    QVERIFY(reader.isValid());
    QCOMPARE(reader.format(), QByteArray("mng"));
    QVERIFY(reader.jumpToNextFrame());
    QImage previous = reader.currentImage();
    const int firstCoverage = visiblePixels(previous);
    QVERIFY2(firstCoverage > 0, "the first frame is empty");
    int frames = 1;
    while (reader.frameCount() == 0 || frames < reader.frameCount()) {
        if (!reader.jumpToNextFrame())
            break;
        const QImage frame = reader.currentImage();
        const QString where = QStringLiteral("frame %1: ").arg(frames);
        QCOMPARE(frame.size(), frameSize);
        QVERIFY2(frame != previous, qPrintable(where + QLatin1String("repeats the one before")));
        const int coverage = visiblePixels(frame);
        QVERIFY2(
            coverage > firstCoverage * 8 / 10 && coverage < firstCoverage * 12 / 10,
            qPrintable(where +
                       QStringLiteral("covers %1 pixels, the first %2").arg(coverage).arg(firstCoverage)));
        previous = frame;
        ++frames;
    }
    QVERIFY2(frames > 1, "a single frame is no animation");

    // Played as the widgets play it, the animation runs on past its last frame and does not stop:
    // the waiting displays show it for as long as the wait lasts.
    QMovie movie(path);
    movie.setSpeed(55);
    QSignalSpy finished(&movie, &QMovie::finished);
    QSignalSpy frameChanged(&movie, &QMovie::frameChanged);
    movie.start();
    QTRY_VERIFY_WITH_TIMEOUT(movie.frameCount() > 0 && frameChanged.count() > movie.frameCount() + 1, 15000);
    QCOMPARE(frameChanged.last().first().toInt(), (frameChanged.count() - 1) % movie.frameCount());
    QCOMPARE(movie.state(), QMovie::Running);
    QCOMPARE(movie.loopCount(), -1);
    QCOMPARE(finished.count(), 0);
}

void TestResources::htmlTemplates_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("hasPixmap");

    // The error and certificate pages carry an image whose data the page fills in.
    QTest::newRow("notfound") << ":/html/notfound.html" << true;
    QTest::newRow("sslError") << ":/html/sslError.html" << true;
    QTest::newRow("settings") << ":/html/settings.html" << false;
    QTest::newRow("about") << ":/html/about.html" << false;
    QTest::newRow("license") << ":/html/license.html" << false;
}

void TestResources::htmlTemplates()
{
    QFETCH(QString, path);
    QFETCH(bool, hasPixmap);

    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), "template missing from the build");
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("<html") || text.contains("<HTML"));
    if (hasPixmap)
        QVERIFY(text.contains("data:image/png;base64,PIXMAP_BINARY_DATA"));
}

void TestResources::noBuiltInUserManual()
{
    // The user manual lives on the help site: the internal manual page redirects there only as
    // long as the application carries no manual of its own.
    QVERIFY(!QFile::exists(QStringLiteral(":/html/userManual.html")));
}

void TestResources::helpDocument()
{
    // The Help menu opens Folvane.chm next to the executable with the desktop's handler; the same
    // document is there as HTML for a browser.
    const QString binDir = qEnvironmentVariable("FOLVANE_BIN_DIR", QStringLiteral(FOLVANE_BINARY_DIR "/bin"));
    QByteArray chmText;
    for (const char *name : {"Folvane.chm", "Folvane.html"}) {
        QFile file(binDir + QLatin1Char('/') + QLatin1String(name));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName() + QLatin1String(" missing")));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("<title>Folvane Help</title>"));
        QVERIFY(text.trimmed().endsWith("</html>"));
        if (chmText.isNull())
            chmText = text;
        else
            QCOMPARE(text, chmText);
    }
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
