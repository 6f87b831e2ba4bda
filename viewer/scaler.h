#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QActionGroup;
class QSignalMapper;
class QStringListModel;

// Zoom controller of the document widget: the zoom factor (1.0 is the page at the view's logical
// resolution), the fixed list of base scales, the half-way zoom steps, and the state of the zoom box
// text and the zoom actions.
class Scaler : public QObject
{
    Q_OBJECT

public:
    explicit Scaler(QObject *parent = nullptr);

    qreal value() const { return m_value; }
    QStringListModel *baseScaleTexts() const { return m_baseScaleTexts; }
    QActionGroup *baseScaleGroup() const { return m_baseScaleGroup; }
    QActionGroup *fitGroup() const { return m_fitGroup; }
    QAction *freeValueAction() const { return m_freeValueAction; }
    const QList<qreal> &baseScales() const { return m_baseScales; }

    static QString scaleText(qreal scale);

public slots:
    void setValue(qreal newValue, bool fixed = false);
    void activateBaseScale(int index);
    void setBaseScalesActionsEnabled(bool flag);
    void increase();
    void decrease();

signals:
    void scaleChanged(qreal currentValue);
    void scaleChanged(QString currentValue);
    void increaseEnabledChanged(bool enabled);
    void decreaseEnabledChanged(bool enabled);

private:
    qreal m_value = -1;
    QStringListModel *m_baseScaleTexts;
    QList<qreal> m_baseScales;
    QSignalMapper *m_mapper;
    QActionGroup *m_baseScaleGroup;
    QActionGroup *m_fitGroup;
    QAction *m_freeValueAction;
};
