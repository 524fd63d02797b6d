/*
 * Turns a file name into a loaded spectrum reader by testing the file's name and content, then
 * switching on the resulting type. The overloads without a type keep a TDetectedFile alive while
 * the reader loads, so that ReadFileBytes can hand over the bytes already read instead of opening
 * the file again. That hand-over is per thread, needs the same file name and works once for each
 * TDetectedFile. Load errors pass through to the caller, while a null result means that no reader
 * applies.
 */
#include "LReaderManager.h"

#include "BinaryStream.h"
#include "LASCIISpectraReader.h"
#include "LAspectSpectraReader.h"
#include "LAtomtexSpectraReader.h"
#include "LCanberraSpectraReader.h"
#include "LCheckSpectrum.h"
#include "LGreenStarSpectraReader.h"
#include "LIAEASpectraReader.h"
#include "LIMSSpectraReader.h"
#include "LInterceptorSpectraReader.h"
#include "LN42SpectraReader.h"
#include "LN42v2SpectraReader.h"
#include "LNivoSpectraReader.h"
#include "LNivoSpectraReader2.h"
#include "LOrtecSpectraReader.h"
#include "LProgressSpectraReader.h"
#include "LReaderSupport.h"
#include "LTriCarbSpectraReader.h"
#include "LTxtSpectraReader.h"
#include "LVendorFile.h"
#include "LWSPSpectraReader.h"
#include "LXIASpectraReader.h"

#include <QFileInfo>


// Returns stUnknown as an ordinary answer, where DetectKnownFile raises. The bytes read here are
// dropped on return, so a later load reads the file anew.
TSpType TReaderManager::DetectFile(const QString& SpectrumFile)
{
    const TDetectedFile file(SpectrumFile);
    return CheckSpectrumType(SpectrumFile, file.Bytes());
}

TSpType TReaderManager::DetectKnownFile(const QString& SpectrumFile, const TDetectedFile& file)
{
    const TSpType type = CheckSpectrumType(SpectrumFile, file.Bytes());
    // Raising here keeps an unrecognised file apart from a recognised type without a reader, for
    // which the overloads taking a type return nullptr.
    if (type == stUnknown)
        throw VendorFileError(SpectrumFile, QStringLiteral("its type is not recognised: neither its name nor "
                                                           "its content is that of a spectrum format this "
                                                           "system reads"));
    return type;
}

ISpectraReaderPtr TReaderManager::GetSpectraReader(const QString& SpectrumFile)
{
    // The reader takes the bytes its type was told by.
    const TDetectedFile file(SpectrumFile);
    // The local file must outlive this whole call: its destructor withdraws the bytes from the
    // thread's list, and the reader would then go back to the disk.
    return GetSpectraReader(SpectrumFile, DetectKnownFile(SpectrumFile, file));
}

// Trusts the given type and does not test the content against it.
ISpectraReaderPtr TReaderManager::GetSpectraReader(const QString& SpectrumFile, TSpType SpectrumType)
{
    // Types that never have a single-spectrum reader (the multi-spectrum ones among them) give
    // no reader.
    switch (SpectrumType) {
    case stSPEX:
    case stSpe:
        return TAbstractSpectraReader::CreateFromFile<TNivoSpectraReader>(SpectrumFile);
    // ORTEC files named ".spc" do not come here: their type is stCHN.
    case stSPC:
        return TAbstractSpectraReader::CreateFromFile<TAspectSpectraReader>(SpectrumFile);
    case stWSP:
        return TAbstractSpectraReader::CreateFromFile<TWSPSpectraReader>(SpectrumFile);
    case stTXT:
        return TAbstractSpectraReader::CreateFromFile<TTxtSpectraReader>(SpectrumFile);
    case stTriCarb:
        return TAbstractSpectraReader::CreateFromFile<TTriCarbSpectraReader>(SpectrumFile);
    case stGreen:
        return TAbstractSpectraReader::CreateFromFile<TGreenStarSpectraReader>(SpectrumFile);
    case stXIA:
        return TAbstractSpectraReader::CreateFromFile<TXIASpectraReader>(SpectrumFile);
    case stCHN:
        return TAbstractSpectraReader::CreateFromFile<TOrtecSpectraReader>(SpectrumFile);
    case stCNF:
        return TAbstractSpectraReader::CreateFromFile<TCanberraSpectraReader>(SpectrumFile);
    case stASCI:
        return TAbstractSpectraReader::CreateFromFile<TASCIISpectraReader>(SpectrumFile);
    // This reader refuses every load, so the caller gets its explanation as an exception rather
    // than a nullptr.
    case stAmp:
        return TAbstractSpectraReader::CreateFromFile<TProgressSpectraReader>(SpectrumFile);
    case stInterceptor:
        return TAbstractSpectraReader::CreateFromFile<TInterceptorSpectraReader>(SpectrumFile);
    case stIAEA:
        return TAbstractSpectraReader::CreateFromFile<TIAEASpectraReader>(SpectrumFile);
    case stATS:
        return TAbstractSpectraReader::CreateFromFile<TAtomtexSpectraReader>(SpectrumFile);
    case stIMS:
        return TAbstractSpectraReader::CreateFromFile<TIMSSpectraReader>(SpectrumFile);
    case stN42:
        return TAbstractSpectraReader::CreateFromFile<TN42SpectraReader>(SpectrumFile);
    default:
        return nullptr;
    }
}

ISpectraReader2Ptr TReaderManager::GetSpectraReader2(const QString& SpectrumFile)
{
    const TDetectedFile file(SpectrumFile);
    return GetSpectraReader2(SpectrumFile, DetectKnownFile(SpectrumFile, file));
}

ISpectraReader2Ptr TReaderManager::GetSpectraReader2(const QString& SpectrumFile, TSpType SpectrumType)
{
    switch (SpectrumType) {
    case stATS:
        return TAbstractSpectraReader::CreateFromFile<TAtomtexSpectraReader>(SpectrumFile);
    case stSPM:
    case stSPMX:
        return TAbstractSpectraReader::CreateFromFile<TNivoSpectraReader2>(SpectrumFile);
    case stN42v2:
        return TAbstractSpectraReader::CreateFromFile<TN42v2SpectraReader>(SpectrumFile);
    // stN42 is also served by GetSpectraReader, with the same class, so a change to its handling
    // concerns both switches.
    case stN42:
        return TAbstractSpectraReader::CreateFromFile<TN42SpectraReader>(SpectrumFile);
    default:
        return nullptr;
    }
}

ISpectraReaderPtr TReaderManager::GetNIVOSpectraReader(const QString& SpectrumFile,
                                                       const QString& GeometryName)
{
    // Must precede TDetectedFile, whose constructor raises EStreamError for a file it cannot open.
    // A directory gives nullptr too.
    if (!QFileInfo(SpectrumFile).isFile())
        return nullptr;
    const TDetectedFile file(SpectrumFile);
    const TSpType type = CheckSpectrumType(SpectrumFile, file.Bytes());
    if (type == stSPEX || type == stSpe)
        return TAbstractSpectraReader::CreateFromFile<TNivoSpectraReader>(SpectrumFile);
    if (type != stSPM && type != stSPMX)
        return nullptr;
    const auto reader = TAbstractSpectraReader::CreateFromFile<TNivoSpectraReader2>(SpectrumFile);
    // Tested after the load, so a damaged multi-spectrum file raises even when no geometry is
    // asked for.
    if (GeometryName.isEmpty())
        return nullptr;
    int chosen = 1;
    for (int i = 1; i <= reader->GetSpectraCount(); ++i) {
        // A spectrum its check refuses still tells its geometry; it is refused only when chosen.
        try {
            reader->SelectSpectrum(i);
        } catch (const ESpectraReaderError&) {
        }
        // Declared afresh for each spectrum, so that one without a geometry cannot match through
        // the text of the spectrum before it.
        QString geometry;
        reader->GetString(QStringLiteral("geometry"), geometry);
        if (TAbstractSpectraReader::SameKey(geometry, GeometryName)) {
            chosen = i;
            break;
        }
    }
    // Selects again outside the try, so that a refusal of the chosen spectrum reaches the caller.
    // It also undoes the search's last selection: with geometries A, B, C and the name D, the loop
    // ends on 3 while chosen is still 1. A file of no spectra skips this and returns its reader
    // with none selected.
    if (reader->GetSpectraCount() > 0)
        reader->SelectSpectrum(chosen);
    return reader;
}

// No type detection happens here: the stream has to hold a single-spectrum native file.
ISpectraReaderPtr TReaderManager::GetNIVOSpectraReader(TStream* Stream)
{
    if (!Stream)
        return nullptr;
    return TAbstractSpectraReader::CreateFromStream<TNivoSpectraReader>(*Stream);
}
