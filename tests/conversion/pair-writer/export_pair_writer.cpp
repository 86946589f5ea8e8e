// Writes an export pair through ExportPair::save and stops at a step named on the command
// line: there it prints "stopped" and waits for the test to kill it.
//
// Usage: export_pair_writer <step> <index> <csv path> <adi path>
//   step: temporaries | committed | in-place | none; index: the file just put in place (in-place)
#include "conversion/ExportPair.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    const QString step = QString::fromLocal8Bit(argv[1]);
    const int index = std::atoi(argv[2]);
    ExportPair::setStepHook([&](ExportPair::Step s, int i) {
        const bool here = (s == ExportPair::Step::TemporariesWritten && step == QLatin1String("temporaries")) ||
                          (s == ExportPair::Step::Committed && step == QLatin1String("committed")) ||
                          (s == ExportPair::Step::FileInPlace && step == QLatin1String("in-place") && i == index);
        if (!here)
            return;
        std::printf("stopped\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    });
    ExportPair::save({{QString::fromLocal8Bit(argv[3]), "new csv\r\n"}, {QString::fromLocal8Bit(argv[4]), "new adi\r\n"}});
    std::printf("done\n");
    return 0;
}
