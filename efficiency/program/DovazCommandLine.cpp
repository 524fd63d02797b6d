// The command line of the Dovazovizi program and the hand-over files of the spectrum program:
//  - "…nivo.ini… …result.txt…": the peak search result (result.txt) and TempData.tmp beside the
//    program;
//  - "Eff <language> <folder> <entry file>": an efficiency entry to view, with the spectrum's
//    configuration (<entry file>c) and header (<entry file>s);
//  - "<.efr or .efa file> <language> <folder> <source file> <configuration>", all optional.
// Hand-over files are read whole before anything is deleted, and only files of the hand-over
// folder are ever deleted (HandOverDir).

#include "DovazSession.h"
#include "LLibraryUnits.h"

#include "BinaryStream.h"
#include "CContainers.h"
#include "IniFile.h"
#include "LConfig.h"
#include "LEfficiency.h"
#include "LFormatNIVO.h"
#include "LLibrary.h"
#include "LMaterialsDataModule.h"
#include "LISpectraReader.h"
#include "LReaderManager.h"
#include "LSpectrum.h"
#include "LSpectrumUtils.h"
#include "MessageBox.h"
#include "NumberFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

namespace dovaz {

namespace {

const QString RussianHeading = QStringLiteral("Результаты поиска пиков для спектра");
// The length of RussianHeading in characters, used to cut it off the line; the two must be changed
// together.
constexpr int HeadingLength = 35;

using TText = TDovazSession::TText;

// The messages of the hand-over files in both languages.
constexpr TText HandOverUnreadableText{"Cannot read the hand-over file %1: %2", "Не удаётся прочитать файл передачи %1: %2"};
constexpr TText TrailingBytesText{"%1 bytes after the entry", "%1 байт после записи калибровки"};
constexpr TText NotNativeSpectrumText{"not a spectrum in the native format", "это не спектр в собственном формате"};

// Counts words from 1 and gives an empty string past the end: with two words, Word(words, 3) tests
// 2 < 2 and finds nothing. n must be at least 1.
QString Word(const QStringList& words, int n) { return n - 1 < words.size() ? words[n - 1] : QString(); }

// A missing key is read as empty text, which does not parse, so missing and malformed values both
// end as defaultValue.
double Number(const TIniFile& ini, const QString& section, const QString& key, double defaultValue)
{
    double v = defaultValue;
    // The default is set again because a failed conversion is not relied on to leave v untouched.
    if (!TryStrToFloat(ini.ReadString(section, key, QString()).trimmed(), v, TFormatSettings()))
        v = defaultValue;
    return v;
}

// An unreadable file gives an empty list, the same as an empty file, and the caller treats both as
// nothing to load.
QStringList ReadLines(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    QString text = QString::fromUtf8(bytes);
    // The replacement character appears where bytes are not valid UTF-8; the whole file is then
    // decoded again from its bytes as ANSI text.
    if (text.contains(QChar::ReplacementCharacter))
        text = TTextCodec::DefaultAnsi().Decode(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    // A final line break leaves one empty piece after the split: "a\nb\n" gives "a", "b" and "",
    // and the last is dropped. Further blank lines at the end stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Deletes hand-over files that were read, and only those of the hand-over folder.
void DeleteHandOverFiles(const QStringList& files)
{
    for (const QString& f : files) {
        // A listed file that no longer exists is passed over silently; the warning is for one that
        // exists and is kept.
        if (IsHandOverFile(f))
            QFile::remove(f);
        else if (QFileInfo::exists(f))
            qWarning("Dovazovizi: %s lies outside the hand-over folder and is kept", qPrintable(f));
    }
}

} // namespace

// The form is chosen by the first words, and words holds the arguments without the program name.
// The peak search form finishes on its own; the other two set view and share the ending. Settings
// and CommonData are filled first, and Changed comes last, so that whatever it updates sees the
// complete state.
void TDovazSession::ProcessCommandLine(const QStringList& words)
{
    effreg::TCommonData& c = FEngine->CommonData;
    const QString w1 = Word(words, 1), w2 = Word(words, 2), w3 = Word(words, 3), w4 = Word(words, 4),
                  w5 = Word(words, 5);
    bool view = false;
    // A part of the word is enough, so both names may come with a path in front and in any letter
    // case.
    if (w1.toLower().contains(QLatin1String("nivo.ini")) && w2.toLower().contains(QLatin1String("result.txt"))) {
        const QString temp = QDir(FLaunchDir).filePath(QStringLiteral("TempData.tmp"));
        // The result file is read only when TempData.tmp lies beside the program, since that file
        // carries the measurement the peaks belong to.
        if (QFileInfo(temp).isFile())
            LoadSpectrumResults(w2, temp);
        SetViewMode(false);
        FEfaSaved = true;
        // Must follow the loading, which takes the configuration's name from the result file.
        if (Settings.UseConfigSigma)
            ReadConfigSigma();
        Changed();
        return;
    }
    if (w1.compare(QLatin1String("Eff"), Qt::CaseInsensitive) == 0) {
        view = OpenSpectrumEntry(w2, w3, w4);
    } else {
        const QString suffix = QFileInfo(w1).suffix();
        if (suffix.compare(QLatin1String("efr"), Qt::CaseInsensitive) == 0)
            c.EfrFile = w1;
        else if (suffix == QLatin1String("efa"))
            FEfaFileName = w1;
        if (!w2.isEmpty())
            Settings.Language = w2;
        // A folder that is missing or does not exist is replaced by the program's own, so
        // DefaultDir is not left at a bad argument.
        c.DefaultDir = !w3.isEmpty() && QFileInfo(w3).isDir() ? w3 : FLaunchDir;
        c.SRCFile = w4;
        c.Configuration = w5;
        // A source file or a configuration as the fourth or fifth word turns view mode on: "a.efr
        // English /tmp" alone leaves it off.
        view = !w4.isEmpty() || !w5.isEmpty();
    }
    SetViewMode(view);
    FEfaSaved = true;
    // Must follow the branches above, because it reads the configuration name that the last form
    // has just stored.
    if (Settings.UseConfigSigma)
        ReadConfigSigma();
    Changed();
}

// Works in two independent stages: the measurement's data from the ini file, then the
// configuration name and the peaks from the result text. A missing ini file skips the first stage
// only, but one that cannot be read ends the whole call, so peaks are not parsed after a reported
// error.
void TDovazSession::LoadSpectrumResults(const QString& resultFile, const QString& tempFile)
{
    effreg::TCommonData& c = FEngine->CommonData;
    if (QFileInfo(tempFile).isFile()) {
        std::unique_ptr<TIniFile> ini;
        try {
            ini = std::make_unique<TIniFile>(tempFile);
        } catch (const EIniFileError& e) {
            MessageBox::Error(Tr(ErrorCaption), QString::fromUtf8(e.what()));
            return;
        }
        const QString language = ini->ReadString(QStringLiteral("Preferences"), QStringLiteral("Language"), QString()).trimmed();
        Settings.Language = language;
        const QString dataDir = ini->ReadString(QStringLiteral("Config"), QStringLiteral("DataDir"), QString()).trimmed();
        c.DefaultDir = !dataDir.isEmpty() && QFileInfo(dataDir).isDir() ? dataDir : FLaunchDir;
        c.SRCFile = ini->ReadString(QStringLiteral("Config"), QStringLiteral("Etalons"), QString()).trimmed();
        c.IdWin = Number(*ini, QStringLiteral("Config"), QStringLiteral("IdWin"), 0);
        // Any number other than 0 turns the correction on; a missing or malformed value counts as
        // 0.
        c.TcCorrection = Number(*ini, QStringLiteral("Config"), QStringLiteral("UseCorrection"), 0) != 0;
        c.TcFileName = ini->ReadString(QStringLiteral("Config"), QStringLiteral("CorrectionFile"), QString()).trimmed();
        const QString date = ini->ReadString(QStringLiteral("Spectrum"), QStringLiteral("DATE"), QString()).trimmed();
        TDateTime mesDate = 0;
        TFormatSettings system = TFormatSettings::FromLocale(QLocale::system());
        // A TDateTime counts days, with the time of day as the fraction, so the date keeps the
        // whole part and the time below keeps the rest: 45000.75 would split into 45000 and 0.75,
        // which is 18:00.
        if (TryStrToDateAny(date, mesDate, system))
            c.MesDate = std::trunc(mesDate);
        TDateTime time = 0;
        if (TryStrToTime(ini->ReadString(QStringLiteral("Spectrum"), QStringLiteral("TIME"), QString()).trimmed(), time,
                         TFormatSettings()))
            c.MesTime = time - std::trunc(time);
        else
            c.MesTime = 0;
        c.LiveTime = Number(*ini, QStringLiteral("Spectrum"), QStringLiteral("TLIVE"), 0);
        c.RealTime = Number(*ini, QStringLiteral("Spectrum"), QStringLiteral("TREAL"), 0);
        c.Distance = Number(*ini, QStringLiteral("Spectrum"), QStringLiteral("R_I_D"), 0);
        // Not given: -1, so that a per-mass or per-volume activity asks for the value instead of
        // silently using 1 g or 1 ml.
        c.Weight = Number(*ini, QStringLiteral("Spectrum"), QStringLiteral("Weight"), -1);
        c.Volume = Number(*ini, QStringLiteral("Spectrum"), QStringLiteral("Volume"), -1);
        c.Geometry = ini->ReadString(QStringLiteral("Spectrum"), QStringLiteral("Geometry"), QString()).trimmed();
        c.Detector = ini->ReadString(QStringLiteral("Spectrum"), QStringLiteral("Detector"), QString()).trimmed();
        const QString material = ini->ReadString(QStringLiteral("Spectrum"), QStringLiteral("Material"), QString()).trimmed();
        // The material is emptied before the lookup, so nothing of a former one can remain if the
        // name is not found.
        c.Material = TMaterial();
        FEngine->LoadMaterial(material, c.Material);
        const TMaterial& m = c.Material;
        // The measured density comes first: a weight of 500 and a volume of 250 give 2. A weight
        // or volume that was not given is -1 and fails the test, and a volume of 0 is kept out of
        // the division. Next comes the density of a material that has a name, and -1 stands for an
        // unknown density.
        if (c.Volume > 0 && c.Weight >= 0)
            c.Density = c.Weight / c.Volume;
        else if ((!m.ShortNameRu().isEmpty() || !m.ShortNameEn().isEmpty()) && m.Density() > 0)
            c.Density = m.Density();
        else
            c.Density = -1;

        const QString library = ini->ReadString(QStringLiteral("Config"), QStringLiteral("Library"), QString()).trimmed();
        if (!library.isEmpty() && QFileInfo(library).isFile()) {
            try {
                // The library is loaded completely before TakeLibrary is called, so a file that
                // throws while being read does not reach the session.
                TakeLibrary(LoadCheckedLibrary(library), library);
            } catch (const std::exception& e) {
                // The calculation reports the missing library later; say why it is missing.
                qWarning("Dovazovizi: library %s not read: %s", qPrintable(library), e.what());
            }
        }
    }

    if (!QFileInfo(resultFile).isFile())
        return;
    QStringList lines = ReadLines(resultFile);
    if (lines.isEmpty())
        return;
    // The name is what follows the heading: a line ending in "спектра abc.spe" gives " [abc.spe]".
    // A first line without this heading gives an empty text, which also clears the status field.
    FSpeFromResult = lines.first().contains(RussianHeading)
                         ? QStringLiteral(" [") + lines.first().mid(HeadingLength).trimmed() + u']'
                         : QString();
    SetStatus(4, FSpeFromResult);
    // Drops lines up to the one that names the configuration, in either language. If there is none
    // the list runs empty, and the steps below cope with that.
    while (!lines.isEmpty() && !lines.first().contains(QLatin1String("Configuration file:"))
           && !lines.first().contains(QStringLiteral("Файл конфигурации:")))
        lines.removeFirst();
    if (lines.isEmpty()) {
        c.Configuration.clear();
    } else {
        // Cuts at the first colon, the one that ends the label, so a later colon as in "C:\a.cfg"
        // stays in the path.
        c.Configuration = lines.first().mid(lines.first().indexOf(u':') + 1).trimmed();
    }
    // The line with "##" heads the peak table. It is dropped with everything before it, and the
    // parser gets only the rows after it, or an empty list when there is no such line.
    while (!lines.isEmpty() && !lines.first().contains(QLatin1String("##")))
        lines.removeFirst();
    if (!lines.isEmpty())
        lines.removeFirst();
    FEngine->ParseResData(lines);
}

void TDovazSession::FreeEntries()
{
    // The indexes point into the list, so the two are dropped together.
    FEntryList.reset();
    FEntryIndexes.clear();
}

// Switches the document from sections to finished calibration entries: sources, sections and zones
// are emptied and LoadEfa is set. The undo steps go as well, since they belong to the content that
// was just removed.
void TDovazSession::ShowEntries()
{
    FEngine->SourceSets = std::make_unique<TSourceStorage>();
    FEngine->ClearEffNuclidesList();
    FEngine->ZonesList.Clear();
    ClearUndoRedo();
    FEngine->CommonData.EfrFile.clear();
    Settings.LoadEfa = true;
    if (FEntryList)
        for (int i = 0; i < FEntryList->Count(); ++i) {
            // A reference to the list's own entry, so the colour and the sorting below change it
            // in place.
            TEffEntry& entry = *FEntryList->GetEffEntry(i);
            // The position serves as the name for the colour: the first entry asks for the colour
            // of "0", the second for that of "1".
            entry.SetEfficiencyColor(static_cast<int>(FEngine->ColorScheme->GetColor(QString::number(i))));
            // Points in order of energy, as the curves and the view's extent read them.
            entry.EffPoints().Sort();
        }
}

// Returns true only when both the configuration and the spectrum header were read, and the caller
// uses that to turn view mode on; an entry alone is shown but gives false. The order matters: the
// entry list must exist before the spectrum copies it, and the configuration before the spectrum
// is built on it.
bool TDovazSession::OpenSpectrumEntry(const QString& language, const QString& folder, const QString& entryFile)
{
    effreg::TCommonData& c = FEngine->CommonData;
    if (!language.isEmpty())
        Settings.Language = language;
    c.DefaultDir = !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : FLaunchDir;

    // The letter is added to the full name, extension included: "abc.tmp" has its configuration in
    // "abc.tmpc" and its header in "abc.tmps".
    const QString configFile = entryFile + u'c';
    const QString spectrumFile = entryFile + u's';
    // A name is added only after its file was read, so a file that fails stays on disk while those
    // read before it are still deleted.
    QStringList read; // files read whole, to delete at the end
    auto report = [this](const QString& file, const std::exception& e) {
        MessageBox::Error(Tr(ErrorCaption), Tr(HandOverUnreadableText).arg(file, QString::fromUtf8(e.what())));
    };

    // The entry.
    FreeEntries();
    if (!entryFile.isEmpty() && QFileInfo(entryFile).isFile()) {
        // Read into a local first, so that a broken file does not replace FEntry with a
        // half-filled entry.
        auto entry = std::make_unique<TEffEntry>();
        try {
            TFileStream stream(QFile::encodeName(entryFile).toStdString(), TFileStream::Mode::Read);
            entry->LoadFromStream(stream);
            // Bytes left over mean that the file is not the entry it was taken for; the exception
            // goes to the catch below and is reported like a read error.
            if (stream.Remaining() != 0)
                throw EStreamError(Tr(TrailingBytesText).arg(stream.Remaining()).toStdString());
        } catch (const std::exception& e) {
            report(entryFile, e);
            return false;
        }
        FEntry = std::move(entry);
        FEntryList = std::make_unique<TEffEntryList>();
        // The list gets a copy, so the colouring and sorting in ShowEntries leave FEntry as it was
        // read.
        FEntryList->AddEntry(std::make_unique<TEffEntry>(*FEntry));
        FEntryIndexes = {0};
        read << entryFile;
        ShowEntries();
    }

    bool result = false;
    if (QFileInfo(configFile).isFile()) {
        auto config = std::make_unique<TConfig>();
        try {
            TFileStream stream(QFile::encodeName(configFile).toStdString(), TFileStream::Mode::Read);
            config->LoadFromStream(stream);
        } catch (const std::exception& e) {
            report(configFile, e);
            DeleteHandOverFiles(read);
            return false;
        }
        FCorrectConfig = std::move(config);
        read << configFile;
        if (QFileInfo(spectrumFile).isFile()) {
            try {
                TFileStream stream(QFile::encodeName(spectrumFile).toStdString(), TFileStream::Mode::Read);
                // The reader works on a pointer to the stream. The stream is declared before it
                // and is therefore destroyed after it.
                ISpectraReaderPtr reader = TReaderManager::GetNIVOSpectraReader(&stream);
                if (!reader)
                    throw ESpectraReaderError(Tr(NotNativeSpectrumText));
                // The spectrum receives a bare pointer to the configuration, so FCorrectConfig
                // must be in place first and stay alive while the spectrum uses it.
                auto spectrum = std::make_unique<TSpectrum>(nullptr, 32768, FCorrectConfig.get());
                spectrum->LoadHeader(reader.get());
                if (FEntryList)
                    spectrum->EffEntries().CopyFrom(FEntryList.get());
                else
                    spectrum->EffEntries().Clear();
                FCorrectSpectrum = std::move(spectrum);
            } catch (const std::exception& e) {
                report(spectrumFile, e);
                DeleteHandOverFiles(read);
                return false;
            }
            read << spectrumFile;
            // The container's layers and the sample's attenuation data.
            TSpectrum& s = *FCorrectSpectrum;
            // The calculation parameters may be absent, which is treated like an empty layer text.
            const QString layers = s.CalcParameters() ? s.CalcParameters()->GetValue(QStringLiteral("Laiers")) : QString();
            if (s.Container().LayersList().Count() > 0 || !layers.isEmpty()) {
                s.Container().LayersList().Clear();
                s.Container().LoadLaiersFromString(layers, Settings.Language);
                TMaterialsData* db = FEngine->MaterialsConnected() ? FEngine->MaterialsDb : nullptr;
                // Without a connected database db is null and the loop does not run, so the layers
                // keep the densities they came with.
                for (int i = 0; db && i < s.Container().LayersList().Count(); ++i) {
                    TLayer* layer = s.Container().LayersList().GetLayerByIdx(i);
                    // A density of 0 counts as not given; a layer that brings its own keeps it.
                    if (layer->Ro() != 0)
                        continue;
                    double density = 0;
                    // The English name is preferred for the lookup, and the Russian one serves
                    // when it is empty.
                    const QString name = layer->Name_Matter_En().isEmpty() ? layer->Name_Matter_Ru() : layer->Name_Matter_En();
                    if (db->GetMaterialDensity(name, density))
                        layer->SetRo(density);
                }
                if (db) {
                    TLinesList work;
                    LoadContainerLayerLines(&s.Container(), &work);
                }
            }
            // Cleared before the test, so that no earlier lines remain when the material cannot be
            // used or the database is not connected.
            s.ExtSectLines().Clear();
            if (s.EffEntries().Count() > 0 && FEngine->MaterialsConnected() && TMaterialsData::UseMaterial(s.Material()))
                FEngine->MaterialsDb->GetSection(s.Material(), &s.ExtSectLines());
            result = true;
        }
    }
    // Deletion waits until here because a file may go only once its content is in memory. This
    // line is also reached when there was no configuration or header.
    DeleteHandOverFiles(read);
    Changed();
    return result;
}

// Takes Sigma from the current configuration file. On false the setting keeps its value: no file,
// a file that cannot be read, or a number of 0 or below. A missing key reads as 1 and is taken.
bool TDovazSession::ReadConfigSigma()
{
    const QString config = FEngine->CommonData.Configuration;
    if (config.isEmpty() || !QFileInfo(config).isFile())
        return false;
    try {
        const TIniFile ini(config);
        const int sigma = ini.ReadInteger(QStringLiteral("Representation"), QStringLiteral("Sigma"), 1);
        if (sigma <= 0)
            return false;
        Settings.Sigma = sigma;
        return true;
    } catch (const EIniFileError&) {
        return false;
    }
}

} // namespace dovaz
