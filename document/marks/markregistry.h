#pragma once

#include <QHash>
#include <QObject>
#include <QUrl>

#include <functional>

class MarkSet;
class QNetworkAccessManager;

// The mark sets of one kind (bookmarks or cart pages) by document URL, so that every viewer of a
// document shares one set. A set lives while a viewer uses it; the registry deletes the sets still
// held when it goes. The start-up makes one registry of each kind and hands them to the viewers.
class MarkRegistry : public QObject
{
    Q_OBJECT

public:
    using Factory =
        std::function<MarkSet *(const QUrl &url, QNetworkAccessManager *network, const QUrl &storeBase)>;

    explicit MarkRegistry(Factory factory, QObject *parent = nullptr);
    ~MarkRegistry() override;

    // The set of the URL, created with the given manager and store address when there is none; its
    // users grow by one.
    MarkSet *acquire(const QUrl &url, QNetworkAccessManager *network, const QUrl &storeBase);
    // Its users shrink by one; the last user's release deletes the set.
    void release(const QUrl &url);
    MarkSet *find(const QUrl &url) const { return m_sets.value(url); }

private:
    Factory m_factory;
    QHash<QUrl, MarkSet *> m_sets;
};
