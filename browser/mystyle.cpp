/*
 * The application's proxy style, which only changes the tab close indicator and the small icon
 * size and passes everything else to the wrapped style.
 */
#include "browser/mystyle.h"

#include <QPainter>
#include <QStyleOption>

MyStyle::MyStyle()
    : m_abortPixmap(QStringLiteral(":/operationsPanel/abortOperation.png")),
      m_closeTabPixmap(QStringLiteral(":/icons/actions/CloseTab.png"))
{
}

void MyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                            const QWidget *widget) const
{
    if (element == PE_IndicatorTabClose && option && painter) {
        const QRect r = option->rect;
        // A hovered, raised or pressed close indicator gets the 16×16 close-tab image; at rest it
        // shows the abort image at 12×12, offset by 2 pixels so that it sits centred in the same
        // 16-pixel box.
        if (option->state & (State_MouseOver | State_Raised | State_Sunken))
            painter->drawPixmap(QRect(r.topLeft(), QSize(16, 16)), m_closeTabPixmap);
        else
            painter->drawPixmap(QRect(r.topLeft() + QPoint(2, 2), QSize(12, 12)), m_abortPixmap);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int MyStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    // A fixed 16 pixels whatever the base style says, so the icons of the tabs and of the
    // operations tree keep one size.
    if (metric == PM_SmallIconSize)
        return 16;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
