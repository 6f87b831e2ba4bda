/*
 * Remembers the last page read in each document, most recent first and capped at MaxDocuments
 * entries, and keeps that list in a JSON file. load() reads the file from the constructor.
 * remember() moves an entry to the front, marks the list dirty and restarts a one-second
 * single-shot timer, so quick page turns end in one write. save() runs from that timer, from
 * clear() and from the destructor.
 */
#include "viewer/readingpositions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTimer>

Q_LOGGING_CATEGORY(lcPositions, "folvane.viewer.positions", QtWarningMsg)

namespace {

// A file larger than this was not written by us.
constexpr qint64 MaxFileSize = 1024 * 1024;
constexpr int SaveDelayMs = 1000;

} // namespace

ReadingPositions::ReadingPositions(const QString &filePath, QObject *parent)
    : QObject(parent), m_filePath(filePath), m_saveTimer(new QTimer(this))
{
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(SaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &ReadingPositions::save);
    load();
}

ReadingPositions::~ReadingPositions()
{
    save();
}

QString ReadingPositions::keyOf(const QUrl &document)
{
    // The fragment is dropped, so addresses that differ only after # share one position.
    return document.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

int ReadingPositions::page(const QUrl &document) const
{
    const QString key = keyOf(document);
    for (const auto &position : m_positions) {
        if (position.first == key)
            return position.second;
    }
    // 0 means no page is known for the document.
    return 0;
}

void ReadingPositions::remember(const QUrl &document, int page)
{
    if (page < 1 || !document.isValid() || document.isEmpty())
        return;
    const QString key = keyOf(document);
    // The same page again in the front document changes nothing and schedules no write.
    if (!m_positions.isEmpty() && m_positions.first().first == key && m_positions.first().second == page)
        return;
    for (int i = 0; i < m_positions.size(); ++i) {
        if (m_positions.at(i).first == key) {
            m_positions.removeAt(i);
            break;
        }
    }
    m_positions.prepend(qMakePair(key, page));
    while (m_positions.size() > MaxDocuments)
        m_positions.removeLast();
    m_dirty = true;
    if (!m_filePath.isEmpty())
        m_saveTimer->start();
}

bool ReadingPositions::clear()
{
    m_positions.clear();
    m_dirty = true;
    return save();
}

bool ReadingPositions::save()
{
    m_saveTimer->stop();
    // Having nothing to write counts as success.
    if (!m_dirty || m_filePath.isEmpty())
        return true;
    QJsonArray documents;
    for (const auto &position : qAsConst(m_positions))
        documents.append(
            QJsonObject{{QStringLiteral("url"), position.first}, {QStringLiteral("page"), position.second}});
    const QByteArray text =
        QJsonDocument(QJsonObject{{QStringLiteral("documents"), documents}}).toJson(QJsonDocument::Compact);

    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // QSaveFile writes to a temporary file and replaces the old one only on commit(), so a failed
    // write leaves the previous list in place; m_dirty stays set and the next save tries again.
    QSaveFile file(m_filePath);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(text) == text.size() && file.commit();
    if (!written) {
        qCWarning(lcPositions) << "cannot write" << m_filePath << file.errorString();
        return false;
    }
    m_dirty = false;
    return true;
}

void ReadingPositions::load()
{
    if (m_filePath.isEmpty())
        return;
    QFile file(m_filePath);
    if (!file.exists())
        return;
    // An oversized or unreadable file is ignored, and the list starts empty.
    if (file.size() > MaxFileSize || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPositions) << "ignoring" << m_filePath;
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.read(MaxFileSize));
    const QJsonArray documents = document.object().value(QLatin1String("documents")).toArray();
    for (const QJsonValue &value : documents) {
        const QJsonObject entry = value.toObject();
        const QString url = entry.value(QLatin1String("url")).toString();
        const int page = entry.value(QLatin1String("page")).toInt(0);
        // Entries with no URL, a missing or non-positive page, or a document already read in are
        // skipped; of duplicates the first, most recent one is kept.
        if (url.isEmpty() || page < 1 || this->page(QUrl(url)) > 0)
            continue;
        m_positions.append(qMakePair(url, page));
        if (m_positions.size() >= MaxDocuments)
            break;
    }
}
