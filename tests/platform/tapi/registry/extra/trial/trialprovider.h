#pragma once
// A provider with no lines, always offered.
#include "lineprovider.h"

class TrialProvider : public LineProvider {
public:
    static std::unique_ptr<LineProvider> Create(const LineProviderOptions &options);
    QString name() const override;
};
