/*
 * Keeps the zoom factor at four decimals and turns it into percentage text, base-scale actions and
 * step limits. The constructor builds one action per base scale and routes it through a signal
 * mapper to activateBaseScale(). increase() and decrease() step through the base scales and the
 * points half-way between them. All of these end in setValue(), which announces the number, the
 * text and whether each step direction is still open.
 */
#include "viewer/scaler.h"

#include <QAction>
#include <QActionGroup>
#include <QSignalMapper>
#include <QStringListModel>

#include <cmath>

Scaler::Scaler(QObject *parent)
    : QObject(parent), m_baseScaleTexts(new QStringListModel(this)),
      m_baseScales({0.5, 0.75, 1, 1.25, 1.5, 2, 2.5, 3}), m_mapper(new QSignalMapper(this)),
      m_baseScaleGroup(new QActionGroup(this)), m_fitGroup(new QActionGroup(this)),
      m_freeValueAction(new QAction(this))
{
    QStringList texts;
    // The base-scale actions are not checkable triggers, so the group need not keep one of them
    // chosen.
    m_baseScaleGroup->setExclusive(false);
    for (int i = 0; i < m_baseScales.size(); ++i) {
        const QString text = scaleText(m_baseScales.at(i));
        texts << text;
        auto *action = new QAction(text, this);
        // They stay disabled until setBaseScalesActionsEnabled(true).
        action->setEnabled(false);
        m_baseScaleGroup->addAction(action);
        // The mapped index is what activateBaseScale() looks up in m_baseScales.
        m_mapper->setMapping(action, i);
        connect(action, &QAction::triggered, m_mapper, QOverload<>::of(&QSignalMapper::map));
    }
    m_baseScaleTexts->setStringList(texts);
    connect(m_mapper, &QSignalMapper::mappedInt, this, &Scaler::activateBaseScale);

    m_fitGroup->setExclusive(true);
    m_freeValueAction->setCheckable(true);
    m_fitGroup->addAction(m_freeValueAction);
}

QString Scaler::scaleText(qreal scale)
{
    // The value has at most four decimals, so the percentage has at most two; rounding drops the
    // binary noise of the multiplication (0.0001 * 100 is not exactly 0.01).
    return QStringLiteral("%1%").arg(std::round(scale * 1000000) / 10000, 0, 'g', -1);
}

void Scaler::setValue(qreal newValue, bool fixed)
{
    // Checking the free-value action unchecks any other action of the exclusive fit group, so a
    // fixed fit mode ends.
    m_freeValueAction->setChecked(!fixed);
    if (m_freeValueAction->isChecked())
        m_freeValueAction->activate(QAction::Trigger);

    // Four decimals, rounded down; the tiny bias keeps values such as 0.29, which a double holds as
    // 0.28999..., from dropping a whole step.
    qreal v = qMax(newValue, 0.0001);
    // For example, 1.23456 gives 12345.6, floored to 12345, so the value is 1.2345; 0 or a
    // negative value becomes 0.0001.
    v = std::floor(v * 10000 + 1e-6) / 10000;
    // The numeric signals go out only on a change, but the text below is sent on every call.
    if (v != m_value) {
        m_value = v;
        // With the base scales 0.5 to 3, increasing stays possible below 3 and decreasing above
        // 0.5.
        emit increaseEnabledChanged(m_baseScales.last() > m_value);
        emit decreaseEnabledChanged(m_baseScales.first() < m_value);
        emit scaleChanged(m_value);
    }
    emit scaleChanged(scaleText(m_value));
}

void Scaler::activateBaseScale(int index)
{
    if (index >= 0 && index < m_baseScales.size())
        setValue(m_baseScales.at(index), false);
}

void Scaler::setBaseScalesActionsEnabled(bool flag)
{
    for (QAction *action : m_baseScaleGroup->actions())
        action->setEnabled(flag);
}

void Scaler::increase()
{
    m_freeValueAction->setChecked(true);
    int i = 0;
    // i is the first base scale above the value. At 1.1 that is 1.25, and the middle 1.125 lies
    // above, so the step goes to 1.125; from 1.125 it goes to 1.25. Below 0.5, including the
    // initial -1, it jumps to 0.5, and at 3 or more nothing happens.
    while (i < m_baseScales.size() && !(m_baseScales.at(i) > m_value))
        ++i;
    if (i == m_baseScales.size())
        return;
    if (i == 0) {
        setValue(m_baseScales.first(), false);
        return;
    }
    const qreal middle = (m_baseScales.at(i - 1) + m_baseScales.at(i)) / 2;
    setValue(middle > m_value ? middle : m_baseScales.at(i), false);
}

void Scaler::decrease()
{
    m_freeValueAction->setChecked(true);
    int i = 0;
    // i is the first base scale not below the value. At 1.2 that is 1.25, and the middle 1.125 is
    // below, so the step goes to 1.125; at 1.1 it goes to 1. Above 3 it drops to 3, and at 0.5 or
    // less nothing happens.
    while (i < m_baseScales.size() && m_baseScales.at(i) < m_value)
        ++i;
    if (i == m_baseScales.size()) {
        setValue(m_baseScales.last(), false);
        return;
    }
    if (i == 0)
        return;
    const qreal middle = (m_baseScales.at(i - 1) + m_baseScales.at(i)) / 2;
    setValue(middle < m_value ? middle : m_baseScales.at(i - 1), false);
}
