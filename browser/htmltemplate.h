#pragma once

#include <QString>
#include <QStringList>

class QUrl;

// Helpers for the HTML pages the client builds from its templates (error page, certificate warning,
// internal pages).
namespace HtmlTemplate {

enum class Encoding
{
    Latin1,
    Utf8
};

// The text of a template resource, or an empty text when it cannot be opened.
QString read(const QString &resource, Encoding encoding);

// Replaces %1 ... %9 by values[0] ... values[8] in one pass, so that a "%" inside a value is never
// taken for a placeholder. Placeholders without a value stay as they are.
QString fill(const QString &text, const QStringList &values);

// Replaces the marker PIXMAP_BINARY_DATA by the Base64 PNG of an image resource; the marker stays
// when the image cannot be loaded.
QString embedPixmap(const QString &text, const QString &imageResource);

// A URL as text that is safe inside a single-quoted script string inside an HTML attribute:
// the encoded URL with quotes, backslashes and angle brackets percent-encoded, then HTML-escaped.
QString scriptSafeUrl(const QUrl &url);

} // namespace HtmlTemplate
