#pragma once
// The factory of spectrum readers: detects a file's type (LCheckSpectrum.h) and returns the
// matching reader, already loaded. Single-spectrum readers come from GetSpectraReader; the
// readers of files of several spectra (native ".spm"/".spmx", N42.42-2011, Atomtex) from
// GetSpectraReader2 (N42.42-2006 files, which may hold several, from both, answering for their
// first spectrum until another is selected; Atomtex files from both: the reader refuses them, as the maker's spectrum
// object it needs is not available on this system); GetNIVOSpectraReader picks one spectrum of a native file
// by geometry.
//
// A reader that cannot load its file raises ESpectraReaderError, which passes to the caller; so
// does a file whose type is not recognised, naming the file. A recognised type without a reader
// gives nullptr (the spectrum model turns that into "Error reading spectrum!"). Opening a missing file in
// GetSpectraReader and GetSpectraReader2 raises the file system's error (EStreamError); GetNIVOSpectraReader
// gives nullptr for it.

#include "LISpectraReader.h"

#include <QString>

class TDetectedFile;
class TStream;

class TReaderManager
{
public:
    TReaderManager() = delete;

    // Detects the type, then as the overload with a type; a file of no recognised type is refused
    // with ESpectraReaderError naming it.
    static ISpectraReaderPtr GetSpectraReader(const QString& SpectrumFile);
    // The reader of a single-spectrum type, loaded from the file; nullptr for a type without one
    // (the multi-spectrum types among them).
    static ISpectraReaderPtr GetSpectraReader(const QString& SpectrumFile, TSpType SpectrumType);

    // Detects the type (refusing a file of no recognised type), then as the overload with a type.
    static ISpectraReader2Ptr GetSpectraReader2(const QString& SpectrumFile);
    // stSPM and stSPMX: the native multi-spectrum reader; stN42v2 and stN42: the N42.42 readers; stATS:
    // the Atomtex reader; other types nullptr. No spectrum is selected.
    static ISpectraReader2Ptr GetSpectraReader2(const QString& SpectrumFile, TSpType SpectrumType);

    // Native files only. A single-spectrum file gives its reader whatever GeometryName is. A
    // multi-spectrum file gives its reader with the first spectrum whose "geometry" equals
    // GeometryName without regard to ASCII case selected (spectrum 1 when none does); nullptr
    // when GeometryName is empty. The spectrum chosen is checked as every selected one is
    // (ESpectraReaderError when it cannot serve); the others are not. A missing file or another
    // type gives nullptr.
    static ISpectraReaderPtr GetNIVOSpectraReader(const QString& SpectrumFile, const QString& GeometryName);
    // A native single-spectrum reader over a stream, read from its first byte; nullptr for a
    // null stream. The caller keeps the stream.
    static ISpectraReaderPtr GetNIVOSpectraReader(TStream* Stream);

    // The detected type of a file (opened for reading, tested, closed).
    static TSpType DetectFile(const QString& SpectrumFile);

private:
    // The type of a file read for detection, refusing stUnknown with ESpectraReaderError naming the
    // file.
    static TSpType DetectKnownFile(const QString& SpectrumFile, const TDetectedFile& file);
};
