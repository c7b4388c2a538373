// Importing an address book: a vCard 2.1 contact whose quoted-printable note is broken
// into many soft line breaks (the 32 MiB an import allows holds millions), and a plain
// file of many contacts. Unfolding must take time in proportion to the file's length.
#include <QByteArray>
#include <benchmark/benchmark.h>

#include "contactimport.h"

namespace {

// One contact whose NOTE has the given number of soft line breaks ("=" at a line's end).
QByteArray softBreaks(int breaks)
{
    QByteArray card = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Jan Nov=C3=A1k\r\nTEL;CELL:603123456\r\n"
                      "NOTE;ENCODING=QUOTED-PRINTABLE:";
    card.reserve(card.size() + qsizetype(breaks) * 4 + 32);
    for (int i = 0; i < breaks; ++i)
        card += "ab=\r\n";
    card += "end\r\nEND:VCARD\r\n";
    return card;
}

void SoftLineBreaks(benchmark::State &state)
{
    const QByteArray file = softBreaks(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ImportVCard(file));
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size());
    state.counters["MB"] = double(file.size()) / 1e6;
}
BENCHMARK(SoftLineBreaks)->Arg(100000)->Arg(400000)->Arg(800000)->Arg(3200000)->Unit(benchmark::kMillisecond);

// Many small contacts, as a phone's export gives them.
void ManyContacts(benchmark::State &state)
{
    QByteArray file;
    for (int i = 0; i < state.range(0); ++i)
        file += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kontakt " + QByteArray::number(i) + "\r\nTEL;TYPE=CELL:+420 6"
            + QByteArray::number(10000000 + i) + "\r\nEND:VCARD\r\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(ImportVCard(file));
    state.counters["MB"] = double(file.size()) / 1e6;
}
BENCHMARK(ManyContacts)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
