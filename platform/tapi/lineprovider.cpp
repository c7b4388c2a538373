#include "lineprovider.h"

LineProvider::~LineProvider() = default;

LONG LineProvider::screen(LineScreenStage, const char *, int) { return 0; }

QString SimulatedLineName(int number) { return QStringLiteral("Simulovaná linka %1").arg(number); }

ScriptedLines::~ScriptedLines() = default;
