#pragma once

#include <QObject>

// Placeholder until the document service lands.
class MemoryManager : public QObject
{
    Q_OBJECT

public:
    static MemoryManager *instance(QObject *replacement = nullptr);
    bool requestResources(unsigned size);
};
