#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

class QTimer;

// The page last shown of each document the reader opened, so that a document opened again (in this
// run or a later one) starts where the reader left it. Kept for the last MaxDocuments documents (the
// one used longest ago is forgotten first) in a file of its own in the settings folder, readable by
// the user only. Nothing of it goes to the store.
//
// Writes are gathered: the file is written a moment after the last change, and when this object goes.
class ReadingPositions : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxDocuments = 200;

    // filePath: the file to read now and write later; empty keeps the positions in memory only.
    explicit ReadingPositions(const QString &filePath, QObject *parent = nullptr);
    ~ReadingPositions() override;

    static QString defaultFileName() { return QStringLiteral("Folvane-reading.json"); }

    // The page last shown of the document, or 0 when none is known.
    int page(const QUrl &document) const;
    void remember(const QUrl &document, int page);
    int count() const { return m_positions.size(); }
    // Forgets every document's page, in the file too (private data cleared).
    bool clear();
    // Writes pending changes now; false when the file could not be written.
    bool save();

private:
    static QString keyOf(const QUrl &document);
    void load();

    QString m_filePath;
    // Most recently used first: (document URL, page).
    QList<QPair<QString, int>> m_positions;
    QTimer *m_saveTimer;
    bool m_dirty = false;
};
