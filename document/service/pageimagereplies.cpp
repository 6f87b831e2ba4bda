#include "document/service/pageimagereplies.h"

#include "document/service/folvpagereply.h"
#include "document/service/webapiprotocolreply.h"
#include "network/networkaccessmanagerex.h"

void registerPageImageReplies()
{
    NetworkAccessManagerEx::setPageImageReplyFactory(
        [](NetworkAccessManagerEx *manager, const QNetworkRequest &request) -> QNetworkReply * {
            return new FolvPageReply(request, manager);
        });
    HttpsNetworkRequestManager::setApiReplyWrapper(
        [](QNetworkReply *reply, HttpsNetworkRequestManager *manager) {
            return new WebApiProtocolProxy(reply, manager);
        });
}
