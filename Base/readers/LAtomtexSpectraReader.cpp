/*
 * Refuses every load, from a file or a stream, by throwing a reader error with one shared message.
 */
#include "LAtomtexSpectraReader.h"

#include "LReaderSupport.h"

namespace {

const QString Unavailable = QStringLiteral("Atomtex spectrum files are read through the Atomtex ATAS "
                                           "spectrum object, which is not available on this system");

} // namespace

bool TAtomtexSpectraReader::LoadFromFile(const QString& fileName)
{
    throw ReaderError(fileName, Unavailable);
}

bool TAtomtexSpectraReader::LoadFromStream(TStream&)
{
    // A stream has no file name to report.
    throw ReaderError(QString(), Unavailable);
}
