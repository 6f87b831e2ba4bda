#pragma once

#include <QPixmap>
#include <QProxyStyle>

// The application style: 16-pixel small icons and the application's own tab close button.
class MyStyle : public QProxyStyle
{
    Q_OBJECT

public:
    MyStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    QPixmap m_abortPixmap;
    QPixmap m_closeTabPixmap;
};
