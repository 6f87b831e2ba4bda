#pragma once

#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class PageWidgetManager;
class QLabel;
class QMovie;
class QNetworkReply;

// One page of a document shown as a picture inside a store page: a progress animation until the
// page, rendered to fit the widget's size, has arrived through the shared queue of the
// PageWidgetManager; then the page, or an icon that says why it is missing.
class PageWidget : public QWidget
{
    Q_OBJECT

public:
    PageWidget(const QUrl &url, PageWidgetManager *manager, QWidget *parent = nullptr);
    ~PageWidget() override;

    QUrl url() const { return m_url; }
    QNetworkRequest request() const { return m_request; }
    QLabel *label() const { return m_label; }
    bool isFetching() const { return m_reply != nullptr; }

    // The manager hands over the fetch it sent for this widget (null when it could not send one).
    void takeReply(QNetworkReply *reply);

signals:
    // The fetch has ended, whatever the result.
    void completed(QObject *ref);

protected slots:
    void prepareRequest();
    void acceptPageImage();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QUrl m_url;
    QPointer<PageWidgetManager> m_manager;
    QLabel *m_label;
    QMovie *m_animation;
    QPointer<QNetworkReply> m_reply;
    QNetworkRequest m_request;
    // The address of the running or last fetch, with its size.
    QUrl m_fetchedUrl;
};
