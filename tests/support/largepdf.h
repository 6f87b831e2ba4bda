/*
 * Builds a one-page PDF whose size is steered by an image of seeded random bytes, so each call
 * with the same size gives the same bytes. The image is made square with three bytes per pixel and
 * padded up to a whole number of pixels. Five objects are appended through a lambda that numbers
 * them from 1 and records each one's offset, and those offsets then make the cross-reference table
 * and trailer.
 */
#pragma once

// Large documents for the tests that need a long transfer.

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

#include <cmath>

// A valid one-page PDF of about `size` bytes: the page draws an image whose stream is random bytes.
inline QByteArray largePdf(int size)
{
    QByteArray noise(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(noise.data()), size / 4);
    // For size 1,000,000: sqrt(333,333.3) is about 577.35, so side is 578 and imageBytes is 578 ×
    // 578 × 3 = 1,002,252; the 1,000,000 noise bytes are kept and 2,252 bytes of 0x7f are added.
    const int side = int(std::ceil(std::sqrt(size / 3.0)));
    const int imageBytes = side * side * 3;
    noise = noise.left(qMin(size, imageBytes));
    noise.append(QByteArray(imageBytes - noise.size(), '\x7f'));

    QByteArray pdf("%PDF-1.4\n");
    QList<int> offsets;
    auto object = [&](const QByteArray &body) {
        // The offset is taken before the append, so it points at the object's "N 0 obj" line; the
        // numbering by call order matches the references such as "2 0 R" and "5 0 R".
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const QByteArray content("q 400 0 0 400 100 300 cm /Im1 Do Q");
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im1 5 0 R >> >> "
           "/Contents 4 0 R >>");
    object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    object("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(side) + " /Height " +
           QByteArray::number(side) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
           QByteArray::number(noise.size()) + " >>\nstream\n" + noise + "\nendstream");
    const int xref = pdf.size();
    // The table starts with the free entry for object 0, then one in-use entry per object with its
    // offset padded to ten digits.
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}
