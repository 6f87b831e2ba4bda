#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QStringList>

#include <memory>
#include <vector>

// One node of the cookie jar's domain tree. A domain's node is reached by walking its labels from
// the last (the top-level label) to the first; children are kept sorted by label for binary search.
class CookieDomainNode
{
public:
    CookieDomainNode();
    ~CookieDomainNode();
    CookieDomainNode(const CookieDomainNode &) = delete;
    CookieDomainNode &operator=(const CookieDomainNode &) = delete;

    // The node of the labels, or null when it does not exist.
    CookieDomainNode *find(const QStringList &labels);
    // The node of the labels, created with every missing node on the way.
    CookieDomainNode *findOrCreate(const QStringList &labels);

    // Removes the first cookie equal to `cookie` from the node of `labels`, then prunes the nodes
    // that are left without cookies and children, upwards. True when a cookie was removed.
    bool removeCookie(const QStringList &labels, const QNetworkCookie &cookie);

    void clear();
    bool isEmpty() const { return cookies.isEmpty() && children.empty(); }

    QList<QNetworkCookie> cookies;
    QStringList keys;
    std::vector<std::unique_ptr<CookieDomainNode>> children;

private:
    int childIndex(const QString &label) const;
    bool removeCookie(const QStringList &labels, int depth, const QNetworkCookie &cookie);
};
