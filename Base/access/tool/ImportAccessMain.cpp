// ImportAccess <databases folder>: moves a laboratory's Access databases into the suite at once.
// Every suite database of the folder that exists only as <BaseName>.mdb or .accdb is imported into
// <BaseName>.sqlite beside it, with a line per table and a summary; the Access files stay as they
// are. Exit status 0 when every one was imported, 1 when any failed (it then left no SQLite file),
// 2 for a wrong command line. "ImportAccess --into <database> <Access file> <BaseName>" is the
// reading of one file that the suite's programs run in a process of its own.
#include "AccessImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    // How the suite's programs read one Access file in a process they can stop (AccessImport.h).
    if (arguments.size() == 4 && arguments[0] == QStringLiteral("--into"))
        return RunAccessReader(arguments[2], arguments[3], arguments[1]);
    if (arguments.size() != 1 || arguments[0].startsWith(u'-')) {
        std::fprintf(stderr, "usage: ImportAccess <databases folder>\n");
        return 2;
    }
    const QString folder = arguments[0];
    if (!QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "ImportAccess: %s is not a folder\n", qPrintable(folder));
        return 2;
    }
    const auto print = [](const QString& line) { std::printf("%s\n", qPrintable(line)); };
    QStringList failures;
    const std::vector<TAccessImportSummary> done = ImportAccessFolder(folder, failures, print);
    for (const TAccessImportSummary& summary : done)
        for (const QString& line : summary.Lines())
            print(line);
    for (const QString& failure : failures)
        std::fprintf(stderr, "ImportAccess: %s\n", qPrintable(failure));
    if (done.empty() && failures.isEmpty())
        print(QStringLiteral("No Access database of the suite without its SQLite database in %1.")
                  .arg(QDir::toNativeSeparators(folder)));
    std::fflush(stdout);
    return failures.isEmpty() ? 0 : 1;
}
