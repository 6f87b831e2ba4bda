#pragma once

#include <QByteArray>
#include <QList>

// A PDF file of `objects` (their bodies, numbered from 1; object 1 is the catalog), with its
// cross-reference table: for the small pages made in code, such as a rendering worker's warm-up page.
inline QByteArray pdfOfObjects(const QList<QByteArray> &objects)
{
    // The comment of high bytes marks the file as binary for tools that guess.
    QByteArray pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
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

// The body of a stream object: its dictionary entries, the length, and the data.
inline QByteArray pdfStream(const QByteArray &dictionaryEntries, const QByteArray &data)
{
    const QByteArray entries = dictionaryEntries.isEmpty() ? QByteArray() : dictionaryEntries + ' ';
    return "<< " + entries + "/Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}
