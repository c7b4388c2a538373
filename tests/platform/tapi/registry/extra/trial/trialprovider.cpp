#include "trialprovider.h"

std::unique_ptr<LineProvider> TrialProvider::Create(const LineProviderOptions &)
{
    return std::make_unique<TrialProvider>();
}

QString TrialProvider::name() const { return QStringLiteral("Zkušební poskytovatel"); }
