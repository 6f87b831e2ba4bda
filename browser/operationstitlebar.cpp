/*
 * Builds the dock's title bar as a label that stretches, followed by a tool button. Clicking the
 * button triggers the close action, which re-emits as closePanel, so whoever owns the dock reacts
 * to that signal alone.
 */
#include "browser/operationstitlebar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

OperationsTitleBar::OperationsTitleBar(QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)), m_closeAction(new QAction(this))
{
    setObjectName(QStringLiteral("OperationsTitleBar"));
    m_closeAction->setObjectName(QStringLiteral("actionClosePanel"));
    m_closeAction->setIcon(QIcon(QStringLiteral(":/operationsPanel/titlebar/closePanel.png")));
    m_closeAction->setText(tr("Close panel"));
    m_closeAction->setToolTip(tr("Close panel"));
    // The action is reachable through closeAction(), so a menu or a shortcut that triggers it
    // closes the panel exactly as the button does.
    connect(m_closeAction, &QAction::triggered, this, &OperationsTitleBar::closePanel);

    auto *button = new QToolButton(this);
    button->setDefaultAction(m_closeAction);
    button->setAutoRaise(true);
    auto *layout = new QHBoxLayout(this);
    // Only a 4-pixel left margin, which keeps the bar no taller than the label and button need.
    layout->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(m_title, 1);
    layout->addWidget(button);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void OperationsTitleBar::setTitle(const QString &title)
{
    m_title->setText(title);
    setToolTip(title);
}
