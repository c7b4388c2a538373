#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <unistd.h>

#include "formatsettings.h"
#include "myutils.h"

#ifdef TEMBREL_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    // TEMBREL_TEST_LOCALE=<locale>: the tests run as on a desktop set to that locale. The
    // process starts over with LANG and LC_ALL set, so that whatever reads the locale before
    // main (the system formats, the toolkit's system locale) sees it as in the program.
    const QByteArray wanted = qgetenv("TEMBREL_TEST_LOCALE");
    if (!wanted.isEmpty() && qgetenv("LC_ALL") != wanted) {
        qputenv("LC_ALL", wanted);
        qputenv("LANG", wanted);
        qputenv("TEMBREL_TEST_FORMATS", "locale");
        ::execv("/proc/self/exe", argv);
        std::perror("restarting the tests under TEMBREL_TEST_LOCALE");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Every test sees the Czech system formats unless it sets others. The runs under the
    // users' locales take the formats from the environment, as the program does at start.
    if (qgetenv("TEMBREL_TEST_FORMATS") == "locale" || !wanted.isEmpty()) {
        // A run under a locale the machine lacks would test the C locale instead.
        if (!std::setlocale(LC_ALL, "")) {
            std::fprintf(stderr, "The locale %s is not generated on this machine (scripts/deps.sh generates it).\n",
                         qgetenv("LC_ALL").constData());
            return 1;
        }
        SetSystemFormats(FormatSettings::fromLocale());
    } else {
        SetSystemFormats(FormatSettings::czech());
    }
    InitApplicationFiles(QCoreApplication::applicationFilePath(), {});
    return RUN_ALL_TESTS();
}
