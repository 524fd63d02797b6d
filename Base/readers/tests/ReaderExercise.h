#pragma once
// One run of a spectrum reader over arbitrary bytes, as the spectrum model would use it: load,
// then every question the model asks, for every spectrum of a file of several. Shared by the
// libFuzzer targets (Base/readers/fuzz) and the corpus replay test, so that what the fuzzer
// found keeps being checked by CTest.

#include "BinaryStream.h"
#include "LASCIISpectraReader.h"
#include "LAspectSpectraReader.h"
#include "LCalibrated.h"
#include "LCanberraSpectraReader.h"
#include "LCheckSpectrum.h"
#include "LGreenStarSpectraReader.h"
#include "LIAEASpectraReader.h"
#include "LIMSSpectraReader.h"
#include "LInterceptorSpectraReader.h"
#include "LMeasurementPoint.h"
#include "LN42SpectraReader.h"
#include "LN42v2SpectraReader.h"
#include "LNivoSpectraReader.h"
#include "LNivoSpectraReader2.h"
#include "LOrtecSpectraReader.h"
#include "LTriCarbSpectraReader.h"
#include "LTxtSpectraReader.h"
#include "LVendorFile.h"
#include "LVendorText.h"
#include "LWSPSpectraReader.h"
#include "LXIASpectraReader.h"
#include "MessageBox.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

enum class TReaderKind
{
    Nivo,
    Nivo2,
    N42,
    N42v2,
    Detect,
    Chn,
    OrtecSpc,
    Canberra,
    Aspect,
    GreenStar,
    Xia,
    Wsp,
    Interceptor,
    Txt,
    Ascii,
    TriCarb,
    Iaea,
    Ims
};

struct TReaderKindName
{
    TReaderKind Kind;
    const char* Name; // also the corpus folder's name
};

inline constexpr TReaderKindName ReaderKinds[] = {
    {TReaderKind::Nivo, "nivo"},
    {TReaderKind::Nivo2, "nivo2"},
    {TReaderKind::N42, "n42"},
    {TReaderKind::N42v2, "n42v2"},
    {TReaderKind::Detect, "detect"},
    {TReaderKind::Chn, "chn"},
    {TReaderKind::OrtecSpc, "ortecspc"},
    {TReaderKind::Canberra, "cnf"},
    {TReaderKind::Aspect, "aspect"},
    {TReaderKind::GreenStar, "greenstar"},
    {TReaderKind::Xia, "xia"},
    {TReaderKind::Wsp, "wsp"},
    {TReaderKind::Interceptor, "interceptor"},
    {TReaderKind::Txt, "txt"},
    {TReaderKind::Ascii, "ascii"},
    {TReaderKind::TriCarb, "tricarb"},
    {TReaderKind::Iaea, "iaea"},
    {TReaderKind::Ims, "ims"},
};

namespace exercise {

// Spectra of a multi-spectrum input looked at, so that one input stays quick.
inline constexpr int MaxSpectraAsked = 32;

inline void AskEverything(const ISpectraReader& reader)
{
    static const char* const strings[] = {"name",       "filename",       "shifer",      "spetype",
                                          "configname", "operator",       "material",    "detector",
                                          "geometry",   "settype",        "conttype",    "comment",
                                          "alpha",      "fwhmcalibrfile", "encalibrfile"};
    static const char* const floats[] = {
        "livetime",    "realtime",     "distance",     "detradius",     "rawvolume",  "drawvolume",
        "probevolume", "dprobevolume", "samplevolume", "dsamplevolume", "samplemass", "dsamplemass",
        "probemass",   "dprobemass",   "rawmass",      "drawmass",      "doserate",   "ddoserate",
        "neutronflux", "latitude",     "longitude"};
    static TDWordArray buffer;
    (void)reader.GetSpectrumType();
    const int n = reader.GetData(buffer);
    if (n < 0 || n > MaxChannels)
        std::abort();
    for (const char* key : strings) {
        QString s;
        (void)reader.GetString(QString::fromLatin1(key), s);
    }
    int number = 0;
    (void)reader.GetInteger(QStringLiteral("number"), number);
    for (const char* key : floats) {
        double d = 0;
        (void)reader.GetFloat(QString::fromLatin1(key), d);
    }
    for (const char* key : {"measbegin", "prepbegin", "prepend"}) {
        TDateTime t = 0;
        (void)reader.GetDateTime(QString::fromLatin1(key), t);
    }
    QStringList lists;
    for (const char* key : {"additional", "customcalc", "peaks"})
        reader.GetStrings(QString::fromLatin1(key), lists);
    TMeasurementPoint point;
    reader.GetMeasurementPoint(point);
    TClEnergy energy;
    TClFw width;
    reader.ReadEnergyCalibration(energy);
    width.SetOldStyle(energy.OldStyle());
    reader.ReadFWHMCalibration(width);
}

inline void AskEverySpectrum(ISpectraReader2& reader)
{
    if (reader.GetSpectraCount() == 0)
        return;
    AskEverything(reader); // before any selection
    for (int i = 1; i <= std::min(reader.GetSpectraCount(), MaxSpectraAsked); ++i) {
        // A spectrum its check refuses is still the selected one: it is asked all the same.
        try {
            reader.SelectSpectrum(i);
        } catch (const ESpectraReaderError&) {
        }
        AskEverything(reader);
    }
}

template <typename TReader> std::shared_ptr<TReader> Load(std::span<const std::byte> bytes)
{
    TMemoryStream stream(bytes);
    return TAbstractSpectraReader::CreateFromStream<TReader>(stream);
}

// A vendor reader loaded from bytes in memory under a file name (its extension may choose the
// inner format).
template <typename TReader>
std::shared_ptr<TReader> LoadVendor(const char* fileName, std::span<const std::byte> bytes)
{
    auto reader = std::make_shared<TReader>();
    reader->Load(
        TVendorFile(QString::fromLatin1(fileName), std::vector<std::byte>(bytes.begin(), bytes.end())));
    // As every file opened is checked.
    TAbstractSpectraReader::CheckLoaded(*reader, QString::fromLatin1(fileName));
    return reader;
}

// Answers Yes to every question while it lives, so that the paths behind a Yes are exercised too.
class TYesToQuestions final : public IMessageHandler
{
public:
    TYesToQuestions() : FPrevious(MessageBox::SetHandler(this)) {}
    ~TYesToQuestions() override { MessageBox::SetHandler(FPrevious); }
    TYesToQuestions(const TYesToQuestions&) = delete;
    TYesToQuestions& operator=(const TYesToQuestions&) = delete;
    TMsgButton Show(const TMessage& message) override
    {
        return (message.Buttons & mbYes) ? mbYes : HeadlessAnswer(message.Buttons);
    }

private:
    IMessageHandler* FPrevious;
};

} // namespace exercise

// Returns when the reader took the input (and answered everything) or refused it with
// ESpectraReaderError; any other exception escapes, and a crash is a crash.
inline void ExerciseReader(TReaderKind kind, std::span<const std::byte> bytes)
{
    using namespace exercise;
    try {
        switch (kind) {
        case TReaderKind::Nivo:
            AskEverything(*Load<TNivoSpectraReader>(bytes));
            break;
        case TReaderKind::Nivo2:
            AskEverySpectrum(*Load<TNivoSpectraReader2>(bytes));
            break;
        case TReaderKind::N42:
            AskEverySpectrum(*Load<TN42SpectraReader>(bytes));
            break;
        case TReaderKind::N42v2:
            AskEverySpectrum(*Load<TN42v2SpectraReader>(bytes));
            break;
        case TReaderKind::Detect:
            for (const char* name : {"f.spe", "f.spm", "f.spmx", "f.spc", "f.chn", "f.xml", "f", "f.mca",
                                     "f.cnf", "f.sps", "f.ats", "f.iaea"})
                (void)CheckSpectrumType(QString::fromLatin1(name), bytes);
            break;
        case TReaderKind::Chn:
            AskEverything(*LoadVendor<TOrtecSpectraReader>("f.chn", bytes));
            break;
        case TReaderKind::OrtecSpc:
            AskEverything(*LoadVendor<TOrtecSpectraReader>("f.spc", bytes));
            break;
        case TReaderKind::Canberra:
            AskEverything(*LoadVendor<TCanberraSpectraReader>("f.cnf", bytes));
            break;
        case TReaderKind::Aspect:
            AskEverything(*LoadVendor<TAspectSpectraReader>("f.spc", bytes));
            break;
        case TReaderKind::GreenStar:
            AskEverything(*LoadVendor<TGreenStarSpectraReader>("f.sps", bytes));
            break;
        case TReaderKind::Xia: {
            // The same bytes serve as the counts and, read as text, as the companion file.
            const TVendorFile file(QStringLiteral("f.mca"),
                                   std::vector<std::byte>(bytes.begin(), bytes.end()));
            auto reader = std::make_shared<TXIASpectraReader>();
            reader->Load(file, QStringLiteral("f.ifm"), VendorTextLines(file));
            AskEverything(*reader);
            break;
        }
        case TReaderKind::Wsp: {
            const TYesToQuestions yes;
            AskEverything(*LoadVendor<TWSPSpectraReader>("f.wsp", bytes));
            break;
        }
        case TReaderKind::Interceptor:
            AskEverything(*LoadVendor<TInterceptorSpectraReader>("f.txt", bytes));
            break;
        case TReaderKind::Txt:
            AskEverything(*LoadVendor<TTxtSpectraReader>("f.txt", bytes));
            break;
        case TReaderKind::Ascii:
            AskEverything(*LoadVendor<TASCIISpectraReader>("f.txt", bytes));
            break;
        case TReaderKind::TriCarb:
            AskEverything(*LoadVendor<TTriCarbSpectraReader>("f.txt", bytes));
            break;
        case TReaderKind::Iaea:
            AskEverything(*LoadVendor<TIAEASpectraReader>("f.iaea", bytes));
            break;
        case TReaderKind::Ims:
            AskEverything(*LoadVendor<TIMSSpectraReader>("f.ims", bytes));
            break;
        }
    } catch (const ESpectraReaderError&) {
        // A refusal is an answer.
    }
}
