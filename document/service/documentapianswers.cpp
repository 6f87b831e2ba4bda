/*
 * Turns the JSON bodies of the document interface into plain lists and a permission result. Each
 * reader takes the root array or object and skips elements that lack required keys. Loosely typed
 * values are converted through toNumber(), toUInt32() and toBoolean(), so a string "3" and a
 * number 3 give the same page.
 */
#include "document/service/documentapianswers.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

// Number conversion of a loosely typed value: numbers as they are, numeric strings parsed,
// booleans 0/1, anything else 0 (NaN for unparsable strings).
double toNumber(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::String: {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return 0;
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok ? number : std::nan("");
    }
    default:
        return 0;
    }
}

// No page is larger than PDF's limit: placeholders and the fit scale are sized from these. A value
// that is not a number leaves the size unknown (negative).
double pagePoints(const QJsonValue &value)
{
    // 20000 gives 14400 and "abc" gives -1. A missing key converts to 0, not -1, and negative
    // numbers pass through unchanged.
    const double points = toNumber(value);
    return std::isnan(points) ? -1 : qMin(points, MaxPagePoints);
}

// Unsigned 32-bit conversion: truncate toward zero and wrap modulo 2^32, as script engines do.
unsigned toUInt32(const QJsonValue &value)
{
    // 3.9 gives 3, -1 gives 4294967295, 4294967297 gives 1, and NaN or infinity give 0.
    const double number = toNumber(value);
    if (!std::isfinite(number))
        return 0;
    const double wrapped = std::fmod(std::trunc(number), 4294967296.0);
    return unsigned(qint64(wrapped < 0 ? wrapped + 4294967296.0 : wrapped));
}

bool toBoolean(const QJsonValue &value)
{
    // Script truthiness: 0 and NaN are false, and so are null and undefined. Any non-empty string,
    // even "0" or "false", is true, and arrays and objects are true.
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0 && !std::isnan(value.toDouble());
    case QJsonValue::String:
        return !value.toString().isEmpty();
    case QJsonValue::Array:
    case QJsonValue::Object:
        return true;
    default:
        return false;
    }
}

QJsonArray rootArray(const QByteArray &body)
{
    // Invalid JSON, or a root that is not an array, gives an empty array and so the empty lists.
    return QJsonDocument::fromJson(body).array();
}

} // namespace

QList<PageSizeEntry> parsePageSizes(const QByteArray &body)
{
    QList<PageSizeEntry> result;
    for (const QJsonValue &element : rootArray(body)) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        if (!object.contains(QLatin1String("Page")) || !object.contains(QLatin1String("Size")))
            continue;
        // A "Size" that is not an object gives an empty object, whose missing sides convert to 0.
        const QJsonObject size = object.value(QLatin1String("Size")).toObject();
        PageSizeEntry entry;
        entry.page = toUInt32(object.value(QLatin1String("Page")));
        entry.width = pagePoints(size.value(QLatin1String("Width")));
        entry.height = pagePoints(size.value(QLatin1String("Height")));
        result.append(entry);
    }
    return result;
}

QList<QRectF> parsePageSearchHits(const QByteArray &body)
{
    QList<QRectF> result;
    static const char *const keys[] = {"Left", "Top", "Width", "Height"};
    for (const QJsonValue &element : rootArray(body)) {
        const QJsonObject object = element.toObject();
        double numbers[4];
        bool complete = element.isObject();
        // The loop stops at the first missing key. Values that are not numbers still make a
        // rectangle: a side given as "x" becomes NaN.
        for (int i = 0; complete && i < 4; ++i) {
            complete = object.contains(QLatin1String(keys[i]));
            numbers[i] = complete ? toNumber(object.value(QLatin1String(keys[i]))) : 0;
        }
        if (complete)
            result.append(QRectF(numbers[0], numbers[1], numbers[2], numbers[3]));
    }
    return result;
}

QList<DocumentSearchHit> parseDocumentSearchHits(const QByteArray &body)
{
    QList<DocumentSearchHit> result;
    for (const QJsonValue &element : rootArray(body)) {
        const QJsonObject object = element.toObject();
        if (!element.isObject() || !object.contains(QLatin1String("Page")) ||
            !object.contains(QLatin1String("Text")))
            continue;
        DocumentSearchHit hit;
        hit.page = toUInt32(object.value(QLatin1String("Page")));
        // Going through QVariant, a numeric value such as 5 becomes the text "5".
        hit.text = object.value(QLatin1String("Text")).toVariant().toString();
        result.append(hit);
    }
    return result;
}

bool parseAccessAnswer(const QByteArray &body, bool *allowed, QList<int> *deniedPages)
{
    // The list is cleared first, so it is empty on every return that happens before the page
    // statuses are read.
    if (deniedPages)
        deniedPages->clear();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return false;
    const QJsonObject root = document.object();
    const QJsonValue allowedValue = root.value(QLatin1String("Allowed"));
    // A missing or null "Allowed" makes the answer malformed, and `allowed` is then left
    // untouched.
    if (allowedValue.isUndefined() || allowedValue.isNull())
        return false;
    const bool isAllowed = toBoolean(allowedValue);
    if (allowed)
        *allowed = isAllowed;
    // When access is allowed, "PageStatus" is not read and no pages are denied.
    if (isAllowed)
        return true;

    const QJsonValue status = root.value(QLatin1String("PageStatus"));
    if (status.isUndefined() || status.isNull())
        return true;
    // A "PageStatus" that is not an array reads as empty, and elements that are not objects are
    // skipped. An object lacking "Page" or "Access" makes the whole answer malformed but keeps the
    // pages appended before it. For example, [{"Page":2,"Access":false},{"Page":3,"Access":1}]
    // denies only page 2.
    for (const QJsonValue &element : status.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        if (!object.contains(QLatin1String("Page")) || !object.contains(QLatin1String("Access")))
            return false;
        if (!toBoolean(object.value(QLatin1String("Access"))) && deniedPages)
            deniedPages->append(int(toUInt32(object.value(QLatin1String("Page")))));
    }
    return true;
}
