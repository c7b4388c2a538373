#include "reportprompts.h"

namespace {
class TNoReportPrompts : public IReportPrompts {
public:
    QWidget *ShowProgress(const QString &, const QString &, QWidget *) override { return nullptr; }
    void ProgressMessage(QWidget *, const QString &) override {}
    void CloseProgress(QWidget *) override {}
    bool InputText(const QString &, const QString &, QString &) override { return false; }
};

TNoReportPrompts g_none;
IReportPrompts *g_prompts = &g_none;
} // namespace

IReportPrompts *SetReportPrompts(IReportPrompts *prompts)
{
    IReportPrompts *previous = g_prompts == &g_none ? nullptr : g_prompts;
    g_prompts = prompts ? prompts : &g_none;
    return previous;
}

IReportPrompts &ReportPrompts() { return *g_prompts; }
