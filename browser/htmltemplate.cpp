/*
 * Loads template resources as text and rewrites them in three ways. It fills positional
 * placeholders in one left-to-right scan, swaps an image marker for Base64 PNG data, and turns a
 * URL into text fit for a quoted script string inside an HTML attribute.
 */
#include "browser/htmltemplate.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QUrl>

namespace HtmlTemplate {

QString read(const QString &resource, Encoding encoding)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray data = file.readAll();
    return encoding == Encoding::Utf8 ? QString::fromUtf8(data) : QString::fromLatin1(data);
}

QString fill(const QString &text, const QStringList &values)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < text.size()) {
            const int digit = text.at(i + 1).digitValue();
            // Only a digit 1–9 with a matching value is consumed. With two values, "%3" and "%0"
            // are copied unchanged, "%10" becomes the first value followed by "0", and "%%1"
            // copies one "%" and then fills %1.
            if (digit >= 1 && digit <= 9 && digit <= values.size()) {
                result += values.at(digit - 1);
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QString embedPixmap(const QString &text, const QString &imageResource)
{
    const QImage image(imageResource);
    if (image.isNull())
        return text;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return text;
    QString result = text;
    result.replace(QLatin1String("PIXMAP_BINARY_DATA"), QString::fromLatin1(png.toBase64()));
    return result;
}

QString scriptSafeUrl(const QUrl &url)
{
    QByteArray encoded = url.toEncoded();
    QByteArray safe;
    safe.reserve(encoded.size());
    for (const char c : encoded) {
        switch (c) {
        case '\'':
        case '"':
        case '\\':
        case '<':
        case '>':
        case '`':
            // Each listed byte becomes "%" plus two uppercase hex digits, so a single quote (0x27)
            // becomes %27. Every listed character is at least 0x10, so the result always has
            // exactly two digits.
            safe += '%' + QByteArray::number(static_cast<unsigned char>(c), 16).toUpper();
            break;
        default:
            safe += c;
        }
    }
    return QString::fromLatin1(safe).toHtmlEscaped();
}

} // namespace HtmlTemplate
