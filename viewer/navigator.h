#pragma once

#include <QObject>
#include <QString>

// Holds the current page within [1, max] and announces every change; the page-number field, the
// move actions, the page display and the thumbnail strip hang on its signals.
class Navigator : public QObject
{
    Q_OBJECT

public:
    Navigator(QObject *parent, int current, int max);

    int current() const { return m_current; }
    int max() const { return m_max; }
    int min() const { return m_min; }

    // Brings every listener to the current state (called once when the document opens).
    void refresh();

public slots:
    void setMax(int max);
    void moveFirst();
    void movePrev();
    void moveNext();
    void moveLast();
    void setCurrent(int current);
    void setCurrent(const QString &current);

signals:
    void isLastChanged(bool islast);
    void isFirstChanged(bool isfirst);
    void changed();
    void changed(int current);
    void changed(QString current);
    void leftUnchanged(QString current);
    void maxChanged(QString max);

private:
    int clamp(int value) const;

    int m_max;
    int m_min = 1;
    int m_current;
};
