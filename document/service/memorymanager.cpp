#include "document/service/memorymanager.h"

MemoryManager *MemoryManager::instance(QObject *replacement)
{
    static MemoryManager *current = nullptr;
    Q_UNUSED(replacement);
    if (!current)
        current = new MemoryManager;
    return current;
}

bool MemoryManager::requestResources(unsigned size)
{
    return size != 0xFFFFFFFFu;
}
