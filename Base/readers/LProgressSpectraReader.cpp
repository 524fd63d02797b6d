/*
 * Refuses each load before touching the file, so a missing or damaged one gets the same error.
 */
#include "LProgressSpectraReader.h"

#include "LReaderSupport.h"

bool TProgressSpectraReader::LoadFromFile(const QString& fileName)
{
    throw ReaderError(fileName,
                      QStringLiteral("Progress spectrum files are read through the Progress spectrum "
                                     "object, which is not available on this system"));
}
