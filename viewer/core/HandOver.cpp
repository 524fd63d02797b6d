#include "HandOver.h"

QStringList FilesToOpen(const QStringList& Arguments)
{
    QStringList files;
    for (const QString& argument : Arguments)
        if (!argument.trimmed().isEmpty())
            files << argument;
    return files;
}
