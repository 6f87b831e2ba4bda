#pragma once

#include "document/engine/pdfwriter.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// Writes small PDFs for tests that need a page the shared fixtures do not have.
struct TestPage
{
    double width = 595;
    double height = 842;
    int rotate = 0;
    QByteArray content; // content stream, e.g. "0 0 0 rg 0 792 50 50 re f"
};

// `filter`: the content streams' /Filter, e.g. "/FlateDecode" for contents compressed already.
inline QByteArray makeTestPdf(const QList<TestPage> &pages, const QByteArray &contentFilter = QByteArray())
{
    QList<QByteArray> objects;
    QByteArray kids;
    const int firstPage = 3;
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(firstPage + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    for (int i = 0; i < pages.size(); ++i) {
        const TestPage &page = pages.at(i);
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(page.width) + " " +
                       QByteArray::number(page.height) + "] /Rotate " + QByteArray::number(page.rotate) +
                       " /Contents " + QByteArray::number(firstPage + 2 * i + 1) + " 0 R >>";
        objects << pdfStream(contentFilter.isEmpty() ? QByteArray() : "/Filter " + contentFilter,
                             page.content);
    }
    return pdfOfObjects(objects);
}

inline QByteArray readFixture(const QString &name)
{
    QFile file(QStringLiteral(FOLVANE_FIXTURES_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
