#include "pumpuntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>

bool PumpUntil(const std::function<bool()> &condition, int limitMs, int passMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        if (passMs > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, passMs);
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}
