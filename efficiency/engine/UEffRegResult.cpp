// The measurement results the spectrum program hands over: the result stream of the window
// message (measurement, library, peaks, declared sources, source file, container) and the peak
// rows of a result.txt. The stream is read completely into a scratch record and checked against
// its own length before anything of the document changes.

#include "UEffRegTypes.h"

#include "BinaryStream.h"
#include "LLibraryUnits.h"
#include "LMaterialsDataModule.h"
#include "NumberFormat.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace effreg {

namespace {

// Smallest size of a peak record: six doubles, an empty name (its count), two doubles and one
// UTF-16 character.
constexpr std::int64_t MinPeakRecordSize = 6 * 8 + 4 + 2 * 8 + 2;

// Stands for "nothing" in the layers, the effective distance file and the source file name. The
// first two become an empty text, while a source file of this name leaves the document's SRCFile
// alone.
const QString NoText = QStringLiteral("no");

} // namespace

// Everything a result stream carries, as read; the document takes it only when it is complete.
struct TResultReader
{
    explicit TResultReader(TStream& AStream) : S(AStream) {}

    TStream& S;

    // The blocks are cumulative: level 3 carries the measurement, the declared sources and the
    // source file. At level 0 the stream is the level byte alone, and a level above 4 is read like
    // 4.
    std::uint8_t Level = 0;
    // Block 1
    double LiveTime = 0, RealTime = 0, Start = 0, Distance = 0, Weight = 0, Volume = 0, IdWin = 0;
    bool TcCorrection = false;
    QString TcFileName, Geometry, Detector, Material;
    std::unique_ptr<TLibrary> Library;
    QStringList LeftOut, LeftOutNuclides; // nuclides of an unknown half-life unit, left out of Library
    // Stays false for a peak count of 0 or less, so that the document keeps the peaks it has
    // instead of getting an empty list.
    bool HasPeaks = false;
    TNuclLines Peaks;
    // Block 2
    std::unique_ptr<TSourceStorage> Declared;
    // Block 3
    QString SourceFile;
    // Block 4
    bool HasContainer = false, HasContainerDetails = false;
    QString Layers, EffDistanceFile;
    bool SourceInLayer = false;
    double EffDistanceDef = 0, Height = 0;

    // The offset is where reading had got to. For a count that is too large this is just behind
    // the count, not at its start.
    [[noreturn]] void Fail(const QString& What) const
    {
        throw EResultStreamError(
            QStringLiteral("Measurement results: %1 at offset %2").arg(What).arg(S.Position()).toStdString());
    }

    // Divides the remaining bytes instead of multiplying Count by Size, so a huge count cannot
    // overflow the test. With 150 bytes left and records of at least 70 bytes, 150 / 70 = 2, so a
    // count of 3 fails.
    void Need(std::int64_t Count, std::int64_t Size, const char* What) const
    {
        if (Count < 0 || (Size > 0 && Count > S.Remaining() / Size))
            Fail(QStringLiteral("%1 (%2) exceed the message").arg(QString::fromLatin1(What)).arg(Count));
    }

    double Double(const char* What)
    {
        Need(1, 8, What);
        return S.ReadDouble();
    }

    // A 32-bit count of UTF-16 units and the units; a count of 0 or less is an empty text.
    QString Text(const char* What)
    {
        Need(1, 4, What);
        const std::int32_t count = S.ReadInt32();
        if (count <= 0)
            return QString();
        // Has to come before the buffer is made, because the count alone sets its size.
        Need(count, 2, What);
        std::u16string units(static_cast<std::size_t>(count), u'\0');
        S.ReadExact(units.data(), units.size() * 2);
        return QString::fromStdU16String(units);
    }

    void Read()
    {
        S.Seek(0);
        Need(1, 1, "level");
        Level = S.ReadByte();
        if (Level >= 1)
            ReadMeasurement();
        if (Level >= 2) {
            Declared = std::make_unique<TSourceStorage>();
            // Errors of the storage's own reader are turned into the error of this stream, so that
            // the caller gets the item and the offset as for the other fields.
            try {
                Declared->LoadFromStream(S);
            } catch (const std::exception& e) {
                Fail(QStringLiteral("declared sources not readable (%1)").arg(QString::fromUtf8(e.what())));
            }
        }
        if (Level >= 3)
            SourceFile = Text("source file name");
        if (Level >= 4)
            ReadContainer();
    }

    void ReadMeasurement()
    {
        LiveTime = Double("live time");
        RealTime = Double("real time");
        Start = Double("measurement start");
        Distance = Double("distance");
        Weight = Double("weight");
        Volume = Double("volume");
        IdWin = Double("identification window");
        Need(1, 1, "true-coincidence flag");
        TcCorrection = S.ReadBool();
        TcFileName = Text("correction file name");
        Geometry = Text("geometry");
        Detector = Text("detector");
        Material = Text("material");

        Need(1, 12, "library header");
        // Looks ahead into the library header: a double (8 bytes) and the byte count (4 bytes).
        // The count is checked against the rest of the message, then the position goes back,
        // because ReadCheckedLibrary reads the header again itself.
        const std::int64_t libraryStart = S.Position();
        S.ReadDouble();
        const std::int32_t libraryBytes = S.ReadInt32();
        Need(libraryBytes, 1, "library bytes");
        S.Seek(libraryStart);
        try {
            TCheckedLibrary checked = ReadCheckedLibrary(S);
            Library = std::move(checked.Library);
            LeftOut = checked.LeftOut;
            LeftOutNuclides = checked.LeftOutNuclides;
        } catch (const std::exception& e) {
            Fail(QStringLiteral("library not readable (%1)").arg(QString::fromUtf8(e.what())));
        }
        Library->Name = QStringLiteral("Current library");

        Need(1, 4, "peak count");
        const std::int32_t count = S.ReadInt32();
        if (count <= 0)
            return;
        // Tests the whole list before memory is reserved for it. The test uses the smallest
        // record, and names make records longer, so each field is still checked as it is read.
        Need(count, MinPeakRecordSize, "peak records");
        HasPeaks = true;
        Peaks.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            // The values read as "peak record" are not used, but they must be consumed to keep the
            // fields behind them in step. The same holds for the character at the end of the
            // record.
            Double("peak record");
            const double energy = Double("peak energy");
            Double("peak record");
            const double area = Double("peak area");
            const double dArea = Double("peak area uncertainty");
            Double("peak record");
            const QString name = Text("peak nuclide");
            const double intensity = Double("peak intensity");
            const double dIntensity = Double("peak intensity uncertainty");
            Need(1, 2, "peak record end");
            S.ReadUInt16();
            // Sets the library energy to the measured energy as well, so the line has a usable lg
            // energy before it is identified.
            auto line = std::make_unique<TNuclLine>(energy);
            line->Area = area;
            line->DArea = dArea;
            line->NuclName = name;
            line->LibIntensity = intensity;
            line->LibDIntensity = dIntensity;
            // A name that came with the peak is marked here, and ResetIdentification then keeps
            // it. Without the mark the name would be cleared with the results of the
            // identification.
            line->AprIdent = !name.isEmpty();
            line->IfIdent = false;
            // A peak area uncertainty is at least its counting statistics.
            if (std::sqrt(std::abs(area)) >= line->DArea)
                line->DArea = std::sqrt(std::abs(area));
            Peaks.push_back(std::move(line));
        }
    }

    void ReadContainer()
    {
        HasContainer = true;
        Need(1, 4, "layers");
        // The count is read ahead because Text would return the same empty text for a missing
        // entry and end the block no earlier. With a count of 0 or less nothing follows, so the
        // position goes back only when there is a text to read.
        const std::int64_t at = S.Position();
        const std::int32_t count = S.ReadInt32();
        if (count <= 0)
            return;
        S.Seek(at);
        const QString layers = Text("layers");
        Layers = layers == NoText ? QString() : layers;
        HasContainerDetails = true;
        Need(1, 1, "source-in-layer flag");
        SourceInLayer = S.ReadBool();
        EffDistanceDef = Double("effective distance");
        const QString file = Text("effective distance file");
        EffDistanceFile = file == NoText ? QString() : file;
        Height = Double("height");
    }
};

// Works in two phases. Reading fills only the scratch reader, and an error there returns before a
// member of the document or the LeftOut lists are touched. The second phase takes over block by
// block what the level delivered, and blocks that were not sent leave their part of the document
// as it is.
bool TEffEngine::LoadResultFromStream(TStream& AStream, QString* Error, QStringList* LeftOut,
                                      QStringList* LeftOutNuclides)
{
    TResultReader r{AStream};
    try {
        r.Read();
    } catch (const std::exception& e) {
        if (Error)
            *Error = QString::fromUtf8(e.what());
        return false;
    }
    if (LeftOut)
        *LeftOut = r.LeftOut;
    if (LeftOutNuclides)
        *LeftOutNuclides = r.LeftOutNuclides;

    if (r.Level >= 1) {
        CommonData.LiveTime = r.LiveTime;
        CommonData.RealTime = r.RealTime;
        // The start is one number of days: 45000.75 gives the date 45000 and the time 0.75, which
        // is 18:00.
        CommonData.MesDate = std::trunc(r.Start);
        CommonData.MesTime = r.Start - std::trunc(r.Start);
        CommonData.Distance = r.Distance;
        CommonData.Weight = r.Weight;
        CommonData.Volume = r.Volume;
        CommonData.IdWin = r.IdWin;
        CommonData.TcCorrection = r.TcCorrection;
        CommonData.TcFileName = r.TcFileName;
        CommonData.Geometry = r.Geometry;
        CommonData.Detector = r.Detector;
        // A text that names no material leaves the present material in place, and the density
        // below is then chosen with that one.
        if (TMaterialsData::UseMaterial(r.Material))
            LoadMaterial(r.Material, CommonData.Material);
        // Weight in g over Volume in ml is g/cm3; a volume that is not given (-1) gives no density.
        const TMaterial& m = CommonData.Material;
        // 500 g in 250 ml give 2 g/cm3. Without a volume the material's own density is used,
        // provided the material has a name and the density is positive.
        if (r.Volume > 0)
            CommonData.Density = r.Weight / r.Volume;
        else if ((!m.ShortNameRu().isEmpty() || !m.ShortNameEn().isEmpty()) && m.Density() > 0)
            CommonData.Density = m.Density();
        else
            CommonData.Density = -1;

        if (!NuclLibrary)
            NuclLibrary = std::make_unique<TLibrary>(QStringLiteral("Current library"));
        NuclLibrary->CopyFrom(r.Library.get());
        // Keeps the library as received. CorrectLibrary derives NuclLibrary from this copy, so it
        // has to be made before the correction at the end.
        NonCorrectNuclLibrary = std::make_unique<TLibrary>(NuclLibrary->Name);
        NonCorrectNuclLibrary->CopyFrom(NuclLibrary.get());

        if (r.HasPeaks)
            NuclLinesList = std::move(r.Peaks);
    }
    // Releases the previous declared sources; a pointer obtained earlier from DeclareSs() is no
    // longer valid after this.
    if (r.Level >= 2)
        FDeclareSs = std::move(r.Declared);
    if (r.Level >= 3) {
        // A source file the document already names, and that exists on disk, wins over the one in
        // the message.
        const bool current = !CommonData.SRCFile.isEmpty() && QFileInfo(CommonData.SRCFile).isFile();
        if (!current && r.SourceFile != NoText)
            CommonData.SRCFile = r.SourceFile;
        // Loads only into an empty storage, so sources already loaded stay. A failed load does not
        // fail the results; it leaves the storage empty.
        if (!CommonData.SRCFile.isEmpty() && SourceSets->SetsCount() == 0)
            LoadSRCFile();
    }
    // A container block without layers clears the Layers text but leaves the flag, the distances
    // and the height unchanged.
    if (r.HasContainer) {
        CommonData.Layers = r.Layers;
        if (r.HasContainerDetails) {
            CommonData.SourceInLayer = r.SourceInLayer;
            CommonData.EffDistanceDef = r.EffDistanceDef;
            CommonData.EffDistanceFile = r.EffDistanceFile;
            CommonData.Height = r.Height;
        }
    }
    // Runs at each level, after the last assignment and outside the try block. An exception from
    // here therefore reaches the caller with the new results already in the document.
    CorrectLibrary();
    return true;
}

// Each row gives one line, even an empty row, which becomes a line of zeros without a name. Rows
// are added behind the peaks already in the list, so a caller that wants to replace them clears
// the list first.
void TEffEngine::ParseResData(const QStringList& AFileList)
{
    // A run of TABs counts as one separator, so fields are numbered by the texts present and not
    // by the TABs.
    static const QRegularExpression tabs(QStringLiteral("\t+"));
    // Field counts from 1, so field 3 is f[2]. A field that is missing or not a number gives 0.
    auto number = [](const QStringList& f, int Field) {
        return Field - 1 < f.size() ? StrToFloatDef(f[Field - 1].trimmed(), 0, TFormatSettings()) : 0.0;
    };
    for (const QString& row : AFileList) {
        const QStringList f = row.split(tabs, Qt::SkipEmptyParts);
        auto line = std::make_unique<TNuclLine>(number(f, 3));
        line->Area = number(f, 5);
        line->DArea = number(f, 6);
        // This index counts from 0: the name is field 8 in the numbering used by number().
        line->NuclName = f.size() >= 8 ? f[7].trimmed() : QString();
        line->LibIntensity = number(f, 9);
        line->LibDIntensity = number(f, 10);
        line->AprIdent = !line->NuclName.isEmpty();
        line->IfIdent = false;
        // The same lower limit as for peaks from the stream: for an area of 10000 the limit is
        // 100, so an uncertainty of 60 becomes 100 and one of 150 stays.
        if (std::sqrt(std::abs(line->Area)) >= line->DArea)
            line->DArea = std::sqrt(std::abs(line->Area));
        NuclLinesList.push_back(std::move(line));
    }
}

} // namespace effreg
