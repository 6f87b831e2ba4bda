#include "network/cookiedomainnode.h"

#include <algorithm>

CookieDomainNode::CookieDomainNode() = default;
CookieDomainNode::~CookieDomainNode() = default;

int CookieDomainNode::childIndex(const QString &label) const
{
    // lower_bound gives the label's slot or the place it would go, and only an exact match counts.
    const auto it = std::lower_bound(keys.cbegin(), keys.cend(), label);
    if (it == keys.cend() || *it != label)
        return -1;
    return int(it - keys.cbegin());
}

CookieDomainNode *CookieDomainNode::find(const QStringList &labels)
{
    CookieDomainNode *node = this;
    // An empty label list yields this node itself, and a missing label ends the walk with null.
    for (int i = labels.size() - 1; i >= 0 && node; --i) {
        const int index = node->childIndex(labels.at(i));
        node = index < 0 ? nullptr : node->children[size_t(index)].get();
    }
    return node;
}

CookieDomainNode *CookieDomainNode::findOrCreate(const QStringList &labels)
{
    CookieDomainNode *node = this;
    for (int i = labels.size() - 1; i >= 0; --i) {
        const QString &label = labels.at(i);
        const auto it = std::lower_bound(node->keys.begin(), node->keys.end(), label);
        const int index = int(it - node->keys.begin());
        if (it == node->keys.end() || *it != label) {
            // Inserting at the lower_bound slot in both arrays keeps keys sorted and keeps keys[i]
            // naming children[i].
            node->keys.insert(index, label);
            node->children.insert(node->children.begin() + index, std::make_unique<CookieDomainNode>());
        }
        node = node->children[size_t(index)].get();
    }
    return node;
}

bool CookieDomainNode::removeCookie(const QStringList &labels, const QNetworkCookie &cookie)
{
    return removeCookie(labels, labels.size() - 1, cookie);
}

bool CookieDomainNode::removeCookie(const QStringList &labels, int depth, const QNetworkCookie &cookie)
{
    // A depth below zero means every label is used up, so this is the target node.
    if (depth < 0)
        return cookies.removeOne(cookie);
    const int index = childIndex(labels.at(depth));
    if (index < 0)
        return false;
    CookieDomainNode *child = children[size_t(index)].get();
    const bool removed = child->removeCookie(labels, depth - 1, cookie);
    // The child is pruned only when the cookie came out of its subtree and it now holds nothing;
    // each parent repeats this as the recursion unwinds.
    if (removed && child->isEmpty()) {
        keys.removeAt(index);
        children.erase(children.begin() + index);
    }
    return removed;
}

void CookieDomainNode::clear()
{
    cookies.clear();
    keys.clear();
    children.clear();
}
