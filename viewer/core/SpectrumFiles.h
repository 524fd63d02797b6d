#pragma once
// A spectrum file of any format the readers know, as the viewer opens it: the type is detected from
// the file, its reader fills header, counts and calibrations. A file holding several spectra
// opens with its first one.

#include <QString>

#include <memory>

class TSpectrum;

// ESpectraReaderError (or another std::exception) with a message naming the file on failure.
std::unique_ptr<TSpectrum> LoadSpectrumFile(const QString& FileName);
