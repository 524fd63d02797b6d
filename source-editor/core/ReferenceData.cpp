/*
 * Gathers the choices offered for nuclides, materials and geometries from a nuclide library file,
 * two optional databases and the recent entries kept in an ini file. A database has to be opened
 * first; while its connection is unset, its loader adds nothing and the Fill methods make do with
 * the other sources. Entries from a database carry the number 0, those from the library 1, and
 * recent ones 1 unless the materials database knows them. Unreadable libraries and databases are
 * caught here and end as a warning, an error text or an empty result.
 */
#include "ReferenceData.h"
#include "SuiteLinks.h"

#include "IniFile.h"
#include "LFormatNIVO.h"
#include "LLibrary.h"
#include "LLibraryUnits.h"
#include "SrcbookNumbers.h"
#include "TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

#include <utility>

namespace srcbook {

namespace {

QString Section(TDataType type)
{
    return type == TDataType::dtGeometry ? QStringLiteral("RecentGeometries") : QStringLiteral("RecentMaterials");
}

// Each query serves twice: as the probe when its database is opened and as the query that loads
// the rows. The loaders read the columns by position, so their order here must match value(0) and
// value(1) there.
const QString kNuclidesQuery = QStringLiteral("SELECT Full_Name, T1_2 FROM Nuclides ORDER BY Name, A, MetaStable");
const QString kMaterialsQuery = QStringLiteral("SELECT ShortNameRu, ShortNameEn FROM Materials");

} // namespace

// A cheap test on the start of the file, made before the full load. It skips an optional
// "<...Nuclide library" header line, then wants a line that begins with a letter and holds a name,
// a number and at least one more word.
bool CheckLib(const QString& file)
{
    QFile f(file);
    if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    // The first lines are enough: the header and the first nuclide line.
    QString text;
    try {
        text = DecodeText(f.read(4096), TTextCodec::DefaultAnsi()).Text;
    } catch (const ETextCodecError&) {
        return false;
    }
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n")));
    if (!lines.isEmpty() && lines.front().trimmed().startsWith(u'<') &&
        lines.front().contains(QLatin1String("Nuclide library"), Qt::CaseInsensitive))
        lines.removeFirst();
    if (lines.isEmpty())
        return false;
    const QString line = lines.front().trimmed();
    if (line.isEmpty() || !line.front().isLetter())
        return false;
    const QString first = line.section(u' ', 0, 0, QString::SectionSkipEmpty);
    // Brackets count as separators: "Eu-152 (13.5 y)" leaves "13.5" and "y", which passes, while
    // "Eu-152 (stable)" leaves one word and fails.
    const QStringList rest = line.mid(line.indexOf(first) + first.size())
                                 .split(QRegularExpression(QStringLiteral("[ ()]+")), Qt::SkipEmptyParts);
    double halfLife = 0;
    return !first.isEmpty() && rest.size() >= 2 && ReadNumber(rest[0], halfLife);
}

// Zero stands for every case without a usable value: no such file, an unreadable library, no
// nuclide of that name (ignoring case), or a half-life that is not positive.
double HalfLifeFromLibrary(const QString& libraryFile, const QString& nuclideName)
{
    if (!QFileInfo(libraryFile).isFile())
        return 0;
    try {
        // A nuclide whose half-life unit is unknown is left out: its half-life cannot be had.
        const std::unique_ptr<TLibrary> library = LoadCheckedLibrary(libraryFile).Library;
        for (int i = 0; i < library->NucCount(); ++i) {
            const TLibNuclide* n = library->GetNuclideByIdx(i);
            if (n->Name().compare(nuclideName, Qt::CaseInsensitive) == 0)
                return n->HalfLifeInSeconds() > 0 ? n->HalfLifeInSeconds() : 0;
        }
    } catch (const std::exception& e) {
        qWarning("Srcbook: the library %s cannot be read: %s", qPrintable(libraryFile), e.what());
    }
    return 0;
}

// Appends the text as typed, untrimmed; with "Point" in the list, "point" is not added.
void GetRecentData(QStringList& list, const QString& text)
{
    if (!text.trimmed().isEmpty() && !list.contains(text, Qt::CaseInsensitive))
        list << text;
}

QStringList LoadRecentData(const TIniFile& ini, TDataType type)
{
    return ini.ReadSection(Section(type));
}

// The entries are stored as the keys of the section with empty values, which is why loading reads
// only the keys. Erasing the section first keeps entries dropped from the list from surviving in
// the file.
void SaveRecentData(const QStringList& list, TIniFile& ini, TDataType type)
{
    ini.EraseSection(Section(type));
    for (const QString& entry : list) {
        if (entry.trimmed().isEmpty() || entry.contains(u'=') || entry.contains(u'\n') || entry.contains(u'\r'))
            continue; // a key cannot hold these and still read back
        ini.WriteString(Section(type), entry, QString());
    }
}

// The old connection is dropped before anything is checked, so a failed call leaves none open. A
// missing file returns false with an empty FError; a file that is there but cannot be opened or
// queried returns false with the reason in it.
bool TReferenceData::Open(const QString& file, std::optional<TDbConnection>& connection, const QString& probe)
{
    connection.reset();
    FError.clear();
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile())
        return false;
    try {
        TDbLink link;
        if (info.suffix().compare(QLatin1String("udl"), Qt::CaseInsensitive) == 0) {
            link = ReadLinkFile(info.absoluteFilePath());
        } else {
            link.Provider = TDbProvider::SQLite;
            link.DataSource = info.absoluteFilePath();
        }
        TDbConnection db = SuiteLinks::OpenExistingDatabase(link, true);
        db.Query(probe); // the table and its columns are there
        // Reached only when the probe did not throw, so a set connection has already answered its
        // query once.
        connection.emplace(std::move(db));
        return true;
    } catch (const std::exception& e) {
        FError = QStringLiteral("Error connection to %1: %2").arg(info.fileName(), QString::fromUtf8(e.what()));
        return false;
    }
}

bool TReferenceData::OpenIsotroveConnection(const QString& file)
{
    return Open(file, FIso, kNuclidesQuery);
}

bool TReferenceData::OpenMaterialsConnection(const QString& file)
{
    return Open(file, FMaterials, kMaterialsQuery);
}

void TReferenceData::CloseConnection()
{
    FIso.reset();
    FMaterials.reset();
}

// Appends to both lists in step, so the same position in each means the same nuclide. A row
// "Eu-152", "13.5 y" is displayed as "Eu-152 (13.5 y)", while names keeps the bare "Eu-152".
void TReferenceData::LoadNuclides(QStringList& display, QStringList& names)
{
    if (!FIso)
        return;
    QSqlQuery q = FIso->Query(kNuclidesQuery);
    while (q.next()) {
        const QString name = q.value(0).toString();
        display << QStringLiteral("%1 (%2)").arg(name, q.value(1).toString());
        names << name;
    }
}

QStringList TReferenceData::LoadMaterials(const QString& language)
{
    QStringList materials;
    if (!FMaterials)
        return materials;
    // The comparison is exact and case-sensitive; any other language text selects English.
    const bool russian = language == QLatin1String("Russian");
    QSqlQuery q = FMaterials->Query(kMaterialsQuery);
    while (q.next())
        materials << MaterialNames::InLanguage(russian, q.value(0).toString(), q.value(1).toString());
    return materials;
}

// Library nuclides come first, sorted by name, then those of the database in query order; a
// nuclide in both is listed twice. Names are appended, so names must be empty on entry for its
// positions to match the returned entries.
std::vector<TComboEntry> TReferenceData::FillNuclides(QStringList& names, const QString& libraryFile)
{
    std::vector<TComboEntry> entries;
    if (CheckLib(libraryFile)) {
        try {
            TCheckedLibrary checked = LoadCheckedLibrary(libraryFile);
            const std::unique_ptr<TLibrary>& library = checked.Library;
            // The path with the modification time identifies one state of the file. Its left-out
            // nuclides are reported once, and again only after the file changes or another library
            // was reported in between. A repeated fill clears FLeftOut, so it has to be taken
            // before the next one.
            const QString key = libraryFile + u'|' + QFileInfo(libraryFile).lastModified().toString(Qt::ISODateWithMs);
            if (checked.LeftOut.isEmpty() || key == FReportedLibrary) {
                FLeftOut.clear();
            } else {
                FLeftOut = checked.LeftOut;
                FReportedLibrary = key;
            }
            library->SortByNucName();
            for (int i = 0; i < library->NucCount(); ++i) {
                const TLibNuclide* n = library->GetNuclideByIdx(i);
                names << n->Name();
                entries.push_back({QStringLiteral("%1 (%2)").arg(n->Name(), n->HalfLifeAsString(QStringLiteral("English")).trimmed()), 1});
            }
        } catch (const std::exception& e) {
            qWarning("Srcbook: the library %s cannot be read: %s", qPrintable(libraryFile), e.what());
        }
    }
    if (FIso) {
        QStringList display;
        LoadNuclides(display, names);
        for (const QString& d : display)
            entries.push_back({d, 0});
    }
    return entries;
}

// Recent {"Water", "Foo"} with known {"water", "Sand"} gives Water 0, Foo 1, water 0, Sand 0: a
// recent material the database knows keeps its own place at the top and also appears in the full
// list.
std::vector<TComboEntry> TReferenceData::FillMaterials(const QStringList& recent, const QString& language)
{
    std::vector<TComboEntry> entries;
    const QStringList known = LoadMaterials(language);
    for (const QString& r : recent)
        entries.push_back({r, FMaterials && known.contains(r, Qt::CaseInsensitive) ? 0 : 1});
    for (const QString& m : known)
        entries.push_back({m, 0});
    return entries;
}

std::vector<TComboEntry> TReferenceData::FillGeometries(const QStringList& recent)
{
    std::vector<TComboEntry> entries;
    for (const QString& r : recent)
        entries.push_back({r, 1});
    return entries;
}

// Hands the list over and empties it, so a second call returns nothing until another fill reports.
QStringList TReferenceData::TakeLibraryLeftOut()
{
    return std::exchange(FLeftOut, {});
}

QStringList TReferenceData::ActivityUnits()
{
    return {QStringLiteral("Bq"), QStringLiteral("Bq/kg"), QStringLiteral("Bq/l")};
}

} // namespace srcbook
