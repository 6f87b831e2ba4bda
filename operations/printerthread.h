#pragma once

#include <QThread>

// The thread a print task starts while it prints. It only runs an event loop: a printer wrapper in
// cross-thread mode carries out its printer and painter calls here.
class PrinterThread : public QThread
{
    Q_OBJECT

public:
    using QThread::QThread;

protected:
    void run() override;
};
