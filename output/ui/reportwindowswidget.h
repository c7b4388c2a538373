#pragma once
#include "reportprompts.h"
#include "reportwindows.h"

// The printed report's windows: the screen's resolution, the default printer's
// margins and the preview window.
class TReportWindowsWidget : public IReportWindows {
public:
    double ScreenPixelsPerInch() override;
    TPrinterMargins PrinterMargins() override;
    bool ShowPreview(const QByteArray &projectStream, const QString &reportName, const TReportViews &views,
                     bool showProgress) override;
};

// The report windows' progress window and one-line input: the shared small windows.
class TReportPromptsWidget : public IReportPrompts {
public:
    QWidget *ShowProgress(const QString &caption, const QString &message, QWidget *standFor) override;
    void ProgressMessage(QWidget *progress, const QString &message) override;
    void CloseProgress(QWidget *progress) override;
    bool InputText(const QString &caption, const QString &prompt, QString &value) override;
};
