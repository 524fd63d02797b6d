// dbcopy <from> <to>: copies the suite's databases between a databases folder (SQLite files) and a
// PostgreSQL server database named by a link file (.udl), either way, one line per table and a
// check of the row counts at the end. Exit status 0 when every database was copied; 1 with the
// reason when one could not be, a server that stops answering among them (after the copy's time
// limits).
#include "SuiteCopy.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        err << "usage: dbcopy <databases folder | server link.udl> <databases folder | server link.udl>\n"
               "  dbcopy Databases lab.udl      the folder's databases into the server's schemas\n"
               "  dbcopy lab.udl Databases      the server's databases into the folder\n";
        return 2;
    }
    SetServerTimeLimits(SuiteCopy::CopyTimeLimits());
    try {
        SuiteCopy::CopyDatabases(args[0], args[1], [&](const QString& line) {
            out << line << Qt::endl;
        });
    } catch (const std::exception& e) {
        err << "dbcopy: " << QString::fromStdString(e.what()) << Qt::endl;
        return 1;
    }
    return 0;
}
