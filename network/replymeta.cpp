/*
 * Copies the operation, request, URL, raw headers and four attributes from one reply to another,
 * then emits metaDataChanged on the target. Those setters are protected in QNetworkReply, so they
 * are reached through member pointers taken through a subclass that makes them public.
 */
#include "network/replymeta.h"

#include <QNetworkReply>

namespace {

// Opens the protected setters of QNetworkReply to copyReplyMeta through member pointers named via
// this class; it is never instantiated.
class ReplyMetaAccess : public QNetworkReply
{
public:
    using QNetworkReply::setAttribute;
    using QNetworkReply::setOperation;
    using QNetworkReply::setRawHeader;
    using QNetworkReply::setRequest;
    using QNetworkReply::setUrl;
};

} // namespace

void copyReplyMeta(QNetworkReply *target, const QNetworkReply *source)
{
    // A null target or source leaves everything unchanged.
    if (!target || !source)
        return;

    // &ReplyMetaAccess::setOperation names QNetworkReply's own member, so the pointer has
    // QNetworkReply's member-pointer type and can be applied to any reply, not only to a
    // ReplyMetaAccess.
    void (QNetworkReply::*setOperation)(QNetworkAccessManager::Operation) = &ReplyMetaAccess::setOperation;
    void (QNetworkReply::*setRequest)(const QNetworkRequest &) = &ReplyMetaAccess::setRequest;
    void (QNetworkReply::*setUrl)(const QUrl &) = &ReplyMetaAccess::setUrl;
    void (QNetworkReply::*setRawHeader)(const QByteArray &, const QByteArray &) =
        &ReplyMetaAccess::setRawHeader;
    void (QNetworkReply::*setAttribute)(QNetworkRequest::Attribute, const QVariant &) =
        &ReplyMetaAccess::setAttribute;

    (target->*setOperation)(source->operation());
    (target->*setRequest)(source->request());
    (target->*setUrl)(source->url());
    for (const QNetworkReply::RawHeaderPair &header : source->rawHeaderPairs())
        (target->*setRawHeader)(header.first, header.second);
    // Only these four attributes are copied; any others on the source are not.
    for (QNetworkRequest::Attribute attribute :
         {QNetworkRequest::HttpStatusCodeAttribute, QNetworkRequest::HttpReasonPhraseAttribute,
          QNetworkRequest::SourceIsFromCacheAttribute, QNetworkRequest::RedirectionTargetAttribute})
        (target->*setAttribute)(attribute, source->attribute(attribute));
    emit target->metaDataChanged();
}
