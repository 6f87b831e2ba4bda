/*
 * Shows one page picture in a label, starting with a progress animation. On each resize to a
 * non-empty size it builds a request for that size and queues itself with the manager when that
 * address has not been fetched yet. It then takes the reply the manager sends and turns its
 * outcome into the picture, an access-denied icon, or an error icon with a tooltip. completed()
 * goes out at the end so the manager's queue moves on.
 */
#include "viewer/pagewidget.h"

#include "document/service/memorymanager.h"
#include "network/networkaccessmanagerex.h"
#include "viewer/pagewidgetmanager.h"

#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QNetworkReply>
#include <QPixmap>
#include <QResizeEvent>
#include <QUrlQuery>
#include <QVBoxLayout>

PageWidget::PageWidget(const QUrl &url, PageWidgetManager *manager, QWidget *parent)
    : QWidget(parent), m_url(url), m_manager(manager), m_label(new QLabel(this)),
      m_animation(new QMovie(QStringLiteral(":/icons/progress/Progress.mng"), QByteArray(), this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PageWidget"));
    resize(60, 80);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    m_label->setMargin(1);
    // The page is rendered to the widget's size; the label must never make the widget grow (a new
    // size fetches the page again).
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_label->setMovie(m_animation);
    m_animation->start();
}

PageWidget::~PageWidget()
{
    // Disconnecting first keeps finished() from reaching acceptPageImage() on a widget being
    // destroyed; a running fetch is aborted and the reply freed later.
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
    }
}

void PageWidget::resizeEvent(QResizeEvent *event)
{
    // A widget with no width or height has nothing to render at and is not queued.
    if (event->size().width() > 0 && event->size().height() > 0) {
        prepareRequest();
        // A page already fetched (or being fetched) at this size is not fetched again.
        if (m_manager && m_request.url() != m_fetchedUrl)
            m_manager->addPageWidget(this);
    }
    QWidget::resizeEvent(event);
}

void PageWidget::prepareRequest()
{
    QUrl url = m_url;
    QUrlQuery query(url);
    // The size becomes part of the address, so a 60x80 widget asks with width=60 and height=80;
    // this URL is what resizeEvent() compares with m_fetchedUrl.
    query.addQueryItem(QStringLiteral("width"), QString::number(width()));
    query.addQueryItem(QStringLiteral("height"), QString::number(height()));
    url.setQuery(query);
    m_request = QNetworkRequest(url);
    m_request.setPriority(QNetworkRequest::LowPriority);
    m_request.setAttribute(NetworkAccessManagerEx::PageImageAttribute,
                           NetworkAccessManagerEx::pageImageMarker());
}

void PageWidget::takeReply(QNetworkReply *reply)
{
    m_reply = reply;
    // The address is recorded even without a reply, so the same size is not queued again after
    // that failure.
    m_fetchedUrl = m_request.url();
    if (!reply) {
        acceptPageImage();
        return;
    }
    connect(reply, &QNetworkReply::finished, this, &PageWidget::acceptPageImage);
}

void PageWidget::acceptPageImage()
{
    QNetworkReply *reply = m_reply;
    // A finished() from a reply other than the current one is ignored; a direct call has no sender
    // and goes through.
    if (reply && sender() && sender() != reply)
        return;
    m_animation->stop();
    m_label->setMovie(nullptr);
    // A missing reply counts as a failure and ends in the error branch with the text "No network".
    const QNetworkReply::NetworkError error = reply ? reply->error() : QNetworkReply::UnknownNetworkError;
    if (error == QNetworkReply::NoError) {
        const QImage image = QImage::fromData(reply->readAll());
        if (m_manager && m_manager->memoryManager())
            m_manager->memoryManager()->requestResources(MemoryManager::PageRequestSize);
        m_label->setStyleSheet(QStringLiteral("background-color: gray;"));
        m_label->setPixmap(QPixmap::fromImage(image));
        setToolTip(QString());
    } else if (error == QNetworkReply::ContentAccessDenied ||
               error == QNetworkReply::ContentOperationNotPermittedError) {
        m_label->setPixmap(QPixmap(QStringLiteral(":/DocumentWidget/AccessDenied.png")));
        setToolTip(tr("Access is denied"));
    } else {
        QString message =
            reply ? QString::fromUtf8(
                        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray())
                  : tr("No network");
        // Only a reason phrase came from the server; the renderer's own failures stand alone.
        const bool fromServer = reply && !message.isEmpty();
        // Without a reason phrase the reply's own error text is used, and the tooltip then has no
        // "Server replied" prefix.
        if (message.isEmpty() && reply)
            message = reply->errorString();
        // A 100-character message shows as its first 64 characters followed by three dots.
        if (message.size() > 64)
            message = message.left(64) + QStringLiteral("...");
        m_label->setPixmap(QPixmap(QStringLiteral(":/DocumentWidget/ErrorLoading.png")));
        setToolTip(fromServer ? tr("Error loading page\nServer replied: %1").arg(message)
                              : tr("Error loading page\n%1").arg(message));
    }
    // The reply is let go before completed() goes out, so the manager may start the next fetch at
    // once.
    if (reply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->deleteLater();
    }
    m_reply = nullptr;
    emit completed(this);
}
