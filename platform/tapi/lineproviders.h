#pragma once
// The line providers the program offers, in the order their lines are numbered. The build
// generates the table from the provider folders under providers/: each folder's
// CMakeLists.txt registers its factory with tembrel_line_provider(), so a new provider joins
// the program by its folder alone.
#include "lineprovider.h"

#include <span>

struct RegisteredLineProvider {
    const char *folder; // the provider's folder name
    LineProviderFactory create;
};

std::span<const RegisteredLineProvider> RegisteredLineProviders();
