#pragma once

#include <QProxyStyle>

// The application style (placeholder until the browser shell lands).
class MyStyle : public QProxyStyle
{
    Q_OBJECT

public:
    MyStyle();
};
