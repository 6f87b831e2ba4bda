/*
 * Runs an event loop only, where queued printer calls execute.
 */
#include "operations/printerthread.h"

void PrinterThread::run()
{
    exec();
}
