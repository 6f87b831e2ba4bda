#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QHBoxLayout;
class QLabel;
class QMovie;
class QToolBar;
class QVBoxLayout;
class QWidget;

namespace Ui {
class DocumentWidget;
}

// Builds the document widget's toolbar inside the form's widgetToolbar, with the navigator and zoom
// widgets placed between the actions, and shows the shopping-cart popup over the page view: an
// animation while a cart change runs, then the result with a link to the cart or to hide the popup.
class ToolbarsManipulator : public QObject
{
    Q_OBJECT

public:
    enum ShoppingCartState
    {
        Idle = 0,
        Adding = 1,
        Added = 2,
        Failed = 3,
        Removing = 4,
        Removed = 5
    };

    ToolbarsManipulator(Ui::DocumentWidget *form, QWidget *parent);

    // Builds the toolbar and the hidden popup; the form must be set up.
    void buildToolbar();
    // The page view the popup stands over (the form's page view until another is set).
    void setPopupHost(QAbstractScrollArea *view);
    QToolBar *toolbar() const { return m_toolbar; }
    QWidget *popup() const { return m_popup; }
    QLabel *popupText() const { return m_textLabel; }
    int shoppingCartState() const { return m_state; }

    // Small screens get small icons: at most 1024 x 768 pixels of desktop.
    static bool wantsSmallIcons(const QSize &desktop);

    // The links of the popup's text.
    static QString hideLink() { return QStringLiteral("folv-cart://local/hide"); }
    static QString showCartLink() { return QStringLiteral("folv-cart://local/show/shoppingCart"); }

public slots:
    void updateShoppingCartState(int state);
    // A running change has ended well: adding becomes added, removing removed.
    void finishShoppingCartState();

signals:
    // The reader chose "View shopping cart".
    void shoppingCartRequested();

protected slots:
    void processActivatedLink(const QString &link);
    void updateControlWidgetsPosition();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPopup();

    Ui::DocumentWidget *m_form;
    QAbstractScrollArea *m_host = nullptr;
    QToolBar *m_toolbar = nullptr;
    QWidget *m_popup = nullptr;
    QLabel *m_iconLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    QMovie *m_animation;
    int m_state = Idle;
    QPointer<QVBoxLayout> m_verticalLayout;
    QPointer<QHBoxLayout> m_horizontalLayout;
};
