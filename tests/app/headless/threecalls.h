#pragma once
// A small call log for the windowless program's export tests.
#include "formatsettings.h"
#include "myutils.h"
#include "udmcd.h"

#include <QString>

// Three calls written into the log of the folder by the call-data module itself.
inline void WriteThreeCalls(const QString &folder)
{
    const QString old = DataDirectory();
    SetDataDirectory(folder);
    {
        Tdmcd calls;
        calls.OpenCallLog();
        const double day = EncodeDate(2024, 6, 3);
        calls.AddCall(2, 0, day + EncodeTime(8, 0, 0), day + EncodeTime(8, 1, 5), QStringLiteral("602111222"), QString());
        calls.AddCall(3, 0, day + EncodeTime(9, 0, 0), day + EncodeTime(9, 0, 30), QStringLiteral("777333444"), QString());
        calls.AddCall(3, 0, day + EncodeTime(10, 0, 0), day + EncodeTime(10, 2, 0), QStringLiteral("Žofie"), QString());
    }
    SetDataDirectory(old);
}
