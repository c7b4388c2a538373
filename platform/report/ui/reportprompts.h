#pragma once
#include <QString>

class QWidget;

// The small shared windows the report's windows ask for: a progress window while pages
// are made and a one-line input. The windows layer installs the widget ones at start;
// without them no progress window shows and every input counts as cancelled.
class IReportPrompts {
public:
    virtual ~IReportPrompts() = default;
    // Shows a progress window standing for the given window (none: the active window)
    // and returns it; nullptr when there is none to show.
    virtual QWidget *ShowProgress(const QString &caption, const QString &message, QWidget *standFor) = 0;
    virtual void ProgressMessage(QWidget *progress, const QString &message) = 0;
    // Closes and frees a window ShowProgress returned (nullptr: nothing).
    virtual void CloseProgress(QWidget *progress) = 0;
    // True on OK, with value holding the entered text; otherwise value stays as it was.
    virtual bool InputText(const QString &caption, const QString &prompt, QString &value) = 0;
};

// Installs the prompts (not owned; nullptr: none) and returns the ones they replace.
IReportPrompts *SetReportPrompts(IReportPrompts *prompts);
IReportPrompts &ReportPrompts();
