#pragma once

#include <QIcon>
#include <QList>
#include <QTabWidget>

class QUrl;

// Central widget of the main window. Every tab holds one BrowserWidget; the slots that act on "the
// sender's tab" are connected by the main window to the signals of each browser widget.
class TabWidgetEx : public QTabWidget
{
    Q_OBJECT

public:
    explicit TabWidgetEx(QWidget *parent = nullptr);

    // Index of the first tab whose browser widget shows exactly url, or -1.
    int indexOfUrl(const QUrl &url) const;

    static constexpr int ProgressFrameCount = 8;
    // Frame n of the progress animation, counting from 0.
    QIcon progressFrame(int n) const { return m_progressFrames.value(n); }

public slots:
    void handleRemoveTab(int i);
    void handleTabCloseRequest();
    void handleChangeTabCaption(QString caption);
    void showMovieFrame();
    void setWebTabIcon();

protected:
    void tabInserted(int index) override;

private:
    int senderTabIndex() const;
    // Tells every browser tab whether it is the one shown.
    void tellTabsWhichIsShown();

    QList<QIcon> m_progressFrames;
};
