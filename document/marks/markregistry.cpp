/*
 * Keeps one counted mark set per document URL: the factory makes it on the first acquire, and the
 * last release deletes it.
 */
#include "document/marks/markregistry.h"

#include "document/marks/markset.h"

MarkRegistry::MarkRegistry(Factory factory, QObject *parent) : QObject(parent), m_factory(std::move(factory))
{
}

MarkRegistry::~MarkRegistry()
{
    qDeleteAll(m_sets);
}

MarkSet *MarkRegistry::acquire(const QUrl &url, QNetworkAccessManager *network, const QUrl &storeBase)
{
    // A reference into the hash: a new URL inserts null here, and the factory's set is then stored
    // in place.
    MarkSet *&set = m_sets[url];
    if (!set)
        set = m_factory(url, network, storeBase);
    ++set->users;
    return set;
}

void MarkRegistry::release(const QUrl &url)
{
    MarkSet *set = m_sets.value(url);
    if (!set)
        return;
    if (--set->users <= 0) {
        m_sets.remove(url);
        delete set;
    }
}
