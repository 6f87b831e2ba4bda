#include "document/service/pageimagereplies.h"

#include "document/service/folvpagereply.h"
#include "document/service/pagepdfstore.h"
#include "document/service/webapiprotocolreply.h"
#include "network/networkaccessmanagerex.h"

#include <QPointer>

void registerPageImageReplies(PagePdfStore *store)
{
    NetworkAccessManagerEx::setPageImageReplyFactory(
        [store = QPointer<PagePdfStore>(store)](NetworkAccessManagerEx *manager,
                                                const QNetworkRequest &request) -> QNetworkReply * {
            return new FolvPageReply(request, manager, store);
        });
    HttpsNetworkRequestManager::setApiReplyWrapper(
        [](QNetworkReply *reply, HttpsNetworkRequestManager *manager) {
            return new WebApiProtocolProxy(reply, manager);
        });
}
