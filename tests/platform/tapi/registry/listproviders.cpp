// Lists the line providers this build registered, one folder name a line in the order of
// their lines; with a folder name, creates that provider and prints its name (an empty
// line when it is not offered with the default options).
#include "lineproviders.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (const RegisteredLineProvider &registered : RegisteredLineProviders()) {
        if (argc < 2) {
            std::printf("%s\n", registered.folder);
        } else if (std::strcmp(argv[1], registered.folder) == 0) {
            QTemporaryDir data;
            std::unique_ptr<LineProvider> provider = registered.create(LineProviderOptions{false, data.path()});
            std::printf("%s\n", provider ? provider->name().toUtf8().constData() : "");
            return 0;
        }
    }
    return argc < 2 ? 0 : 1;
}
