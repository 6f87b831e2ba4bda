#pragma once

#include <QObject>

class QToolBar;
class QWidget;

namespace Ui {
class DocumentWidget;
}

// Builds the document widget's toolbar inside the form's widgetToolbar, with the navigator and zoom
// widgets placed between the actions.
class ToolbarsManipulator : public QObject
{
    Q_OBJECT

public:
    ToolbarsManipulator(Ui::DocumentWidget *form, QWidget *parent);

    void buildToolbar();
    QToolBar *toolbar() const { return m_toolbar; }

    // Small screens get small icons: at most 1024 x 768 pixels of desktop.
    static bool wantsSmallIcons(const QSize &desktop);

private:
    Ui::DocumentWidget *m_form;
    QToolBar *m_toolbar = nullptr;
};
