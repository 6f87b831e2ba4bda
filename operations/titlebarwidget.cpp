/*
 * Title bar of a dock panel: tool buttons trigger the clear-success, clear-finished and
 * close-panel actions, whose triggers are re-emitted as this widget's signals, and the form is
 * retranslated when the language changes.
 */
#include "operations/titlebarwidget.h"

#include "ui_titlebarwidget.h"

#include <QDockWidget>
#include <QEvent>

TitleBarWidget::TitleBarWidget(QDockWidget *parent) : QWidget(parent), ui(new Ui::TitleBarWidget)
{
    ui->setupUi(this);
    ui->toolButtonClearSuccess->setDefaultAction(ui->actionClearSuccess);
    ui->toolButtonClearFinished->setDefaultAction(ui->actionClearFinished);
    ui->toolButtonClosePanel->setDefaultAction(ui->actionClosePanel);
    // Added to the widget so that their shortcuts work while it is shown.
    addAction(ui->actionClearSuccess);
    addAction(ui->actionClearFinished);
    connect(ui->actionClearSuccess, &QAction::triggered, this, &TitleBarWidget::clearSuccess);
    connect(ui->actionClearFinished, &QAction::triggered, this, &TitleBarWidget::clearFinished);
    connect(ui->actionClosePanel, &QAction::triggered, this, &TitleBarWidget::closePanel);
}

TitleBarWidget::~TitleBarWidget()
{
    delete ui;
}

QAction *TitleBarWidget::clearAction() const
{
    // Not connected here; the caller wires what it does.
    return ui->actionClear;
}

void TitleBarWidget::changeEvent(QEvent *event)
{
    // The form's texts are refreshed before the base class handles the event.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
