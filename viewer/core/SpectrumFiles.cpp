/*
 * Loads one spectrum from a file: a single-spectrum reader is asked for first, and when there is
 * none, a reader for several spectra is used with its first one.
 */
#include "SpectrumFiles.h"

#include "LReaderManager.h"
#include "LSpectrum.h"

#include <QFileInfo>

std::unique_ptr<TSpectrum> LoadSpectrumFile(const QString& FileName)
{
    if (!QFileInfo(FileName).isFile())
        throw ESpectraReaderError(
            QStringLiteral("Error reading spectrum file - %1: no such file").arg(FileName));
    if (ISpectraReaderPtr reader = TReaderManager::GetSpectraReader(FileName))
        return TSpectrum::Load(reader.get(), nullptr, FileName);
    ISpectraReader2Ptr several = TReaderManager::GetSpectraReader2(FileName);
    // Spectra are numbered from 1, so an empty file must be refused here.
    if (!several || several->GetSpectraCount() < 1)
        throw ESpectraReaderError(
            QStringLiteral("Error reading spectrum file - %1: it holds no spectrum").arg(FileName));
    several->SelectSpectrum(1);
    return TSpectrum::Load(several.get(), nullptr, FileName);
}
