#pragma once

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
        const QByteArray filter = contentFilter.isEmpty() ? QByteArray() : " /Filter " + contentFilter;
        objects << "<< /Length " + QByteArray::number(page.content.size()) + filter + " >>\nstream\n" +
                       page.content + "\nendstream";
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

inline QByteArray readFixture(const QString &name)
{
    QFile file(QStringLiteral(FOLVANE_FIXTURES_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
