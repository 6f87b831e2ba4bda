#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class DocumentWidget;
class OrderDesk;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QStatusBar;
class QTimer;
class QToolBar;
class QWebFrame;
class QWebPluginFactory;
class QWebView;
class QWidgetAction;
class WebPageEx;

namespace Ui {
class BrowserWidget;
}

// The content of one tab: a web view on a WebPageEx with its own navigation actions, address field,
// status bar, load feedback, history menus, context menu and printing. It publishes the order desk
// to the scripts of the store's frames and hands downloads the engine cannot show to the desk.
class BrowserWidget : public QWidget
{
    Q_OBJECT

public:
    // network: the client's network manager (the start-up's), through which the tab's page sends its
    // requests.
    explicit BrowserWidget(QNetworkAccessManager *network, QWidget *parent = nullptr);
    ~BrowserWidget() override;

    // Whether the tab icon is animating (a page is loading).
    bool isTabIconAnimating() const;

    // What the address field shows for url: the scheme's default port is left out, any other kept.
    static QString addressText(const QUrl &url);

    // The desk the store's scripts see; a download it ends on purpose shows no error page.
    void setOrderDesk(OrderDesk *desk);
    void setPluginFactory(QWebPluginFactory *factory);
    // A document viewer embedded in this tab's page: its status texts go to the status bar, an
    // ended reading session reloads the page, and it learns whether the tab is shown.
    void connectDocumentViewer(DocumentWidget *viewer);
    bool isShownInTab() const { return m_shownInTab; }
    QUrl url() const;
    QStatusBar *statusBar() const { return m_statusBar; }
    QWebView *webView() const;
    WebPageEx *page() const { return m_page; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QLineEdit *addressField() const { return m_addressField; }

    void fillDocumentToolBar(QToolBar *toolBar);
    void fillNavigationMenu(QMenu *menu);
    void fillViewMenu(QMenu *menu);

    // The navigation and print actions of the form.
    QAction *action(const QString &objectName) const;

    // The name under which page scripts see the order desk.
    static QString orderDeskScriptName();
    // Whether the scripts of a frame showing this URL may see the order desk.
    static bool mayPublishOrderDesk(const QUrl &frameUrl);

signals:
    void linkClicked(QUrl url);
    void linkClickedInNewTab(QUrl url);
    void changeTitle(QString title);
    void movieFrameChanged();
    void showWebTabIcon();
    void allowPrinting(bool flag);
    void openProxySettingsDialog();
    void windowCloseRequested();
    // A document viewer of this tab asked for the store's shopping cart.
    void shoppingCartRequested();
    // The main frame finished loading a page successfully.
    void loadingComplete();
    // The tab became the current one of its tab widget (true) or another one did (false).
    void shownInTabChanged(bool shown);

public slots:
    void setUrl(QUrl url);
    void refresh();
    void stop();
    void displayStatusBarMessage(QString text);
    void navigateBack();
    // The tab widget says whether this tab is the one shown; a browser widget outside a tab
    // widget counts as shown.
    void setShownInTab(bool shown);

protected slots:
    void displayCurrentAddress(QUrl url);
    void processTitleChanged(QString newTitle);
    void displayLinkHovered(QString link, QString title, QString textContent);
    void showLoadStarted();
    void showLoadProgress(int progress);
    void showLoadFinished(bool flag);
    void setOrderDeskInJS(QWebFrame *frame);
    void autoSetOrderDeskInJS();
    void showContextMenu(QPoint pos);
    void openLink();
    void openLinkInNewTab();
    void printPage();
    void printRequested(QWebFrame *frame);
    void handleUnsupportedContent(QNetworkReply *reply);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

    // Builds the context menu for a point of the web view; the caller runs and deletes it.
    QMenu *buildContextMenu(QPoint pos);

private slots:
    void aboutToShowBackMenu();
    void aboutToShowForwardMenu();
    void navigateToHistoryItem(QAction *historyAction);
    void navigateForward();
    void notifyBrowserFinishLoad(bool ok);

private:
    void updateHistoryActions();
    void setPageActionTexts();
    void publishOrderDesk(QWebFrame *frame);

    Ui::BrowserWidget *ui;
    WebPageEx *m_page;
    QStatusBar *m_statusBar;
    QLabel *m_statusLabel;
    QLineEdit *m_addressField;
    QWidgetAction *m_addressAction;
    QPointer<OrderDesk> m_orderDesk;
    QTimer *m_animationTimer;
    QMenu *m_backMenu;
    QMenu *m_forwardMenu;
    bool m_shownInTab = true;
};
