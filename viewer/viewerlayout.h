#pragma once

#include <QObject>
#include <QPointer>

class FolvaneSettings;
class QSplitter;
class QTimer;

// The viewer preferences the store may synchronise, as the settings hold them.
struct ViewerPreferences
{
    bool showLeftPanel = true;
    // The left panel's page (search or thumbnails); -1 leaves the form's choice.
    int panelPage = -1;
    bool inverted = false;
    // 0 a free zoom, 1 fit width, 2 fit page.
    int scaleButton = 0;
};

// The viewer's layout as the reader left it: the splitter between the left panel and the page, kept
// in the settings store (3 s after the last move) and restored by the next viewer, and the
// preferences read from the settings store.
class ViewerLayout : public QObject
{
    Q_OBJECT

public:
    // Without a settings store nothing is kept and the preferences' defaults apply.
    ViewerLayout(QSplitter *splitter, FolvaneSettings *settings, QObject *parent);

    QSplitter *splitter() const;
    void restoreSplitter();
    ViewerPreferences preferences() const;

public slots:
    void saveSplitter();

private:
    QPointer<QSplitter> m_splitter;
    FolvaneSettings *m_settings;
    QTimer *m_timer;
};
