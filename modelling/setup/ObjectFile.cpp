/*
 * Carries an object, a tree of parts, between the program's part list, a sectioned text file and
 * the database. On the way out the parts are renumbered from the root and turned into section
 * values, which both the text form and the written file share. On the way in the text is checked
 * completely, field by field and then as a tree, before the first row is stored, and the part
 * numbers are moved above those already in use. The first part is the root throughout, so the
 * order of the parts matters.
 */
#include "ObjectFile.h"

#include "IniFile.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

const QString kSample = QStringLiteral("Sample");
const QString kParameters = QStringLiteral("SampleParameters");
const QString kComponents = QStringLiteral("SampleComponents");

[[noreturn]] void Fail(const QString& text)
{
    throw EObjectFileError(text.toStdString());
}

// A length with at least two decimals and as many more as it needs (up to 15), so that thin films
// of a few micrometres survive the trip; right-aligned in 7 characters.
QString Length(double v)
{
    // Trailing zeros go until two decimals are left: 2.5 becomes "2.50" and 0.0004 stays "0.0004".
    // The width only pads, so a longer number is not cut.
    QString s = QString::number(v, 'f', 15);
    const int point = s.indexOf(QLatin1Char('.'));
    int end = s.size();
    while (end > point + 3 && s.at(end - 1) == QLatin1Char('0'))
        --end;
    s.truncate(end);
    return s.rightJustified(7);
}

QString Int4(int v)
{
    return QString::number(v).rightJustified(4);
}

QString Fixed15(double v)
{
    // Unlike Length, this keeps all fifteen decimals, zeros included.
    return QString::number(v, 'f', 15).rightJustified(7);
}

// The fields of key index of a section, split at commas.
QStringList Fields(const TIniFile& ini, const QString& section, int index, int count)
{
    const QString key = QString::number(index);
    if (!ini.ValueExists(section, key))
        Fail(QStringLiteral("Section [%1]: key %2 is missing (keys must run 0, 1, 2, ... without gaps)")
                 .arg(section, key));
    const QStringList fields = ini.ReadString(section, key, QString()).split(QLatin1Char(','));
    // Empty fields count too, so "1,,2" has three. A comma inside a name would add a field and
    // fail here, which is why ObjectFileFromParts refuses such names.
    if (fields.size() != count)
        Fail(QStringLiteral("Section [%1], key %2: %3 fields instead of %4").arg(section, key).arg(fields.size()).arg(count));
    return fields;
}

int ToInt(const QStringList& fields, int i, const QString& section, int key)
{
    // Numbers beyond the range of int and texts such as "2.0" are refused as well. The message
    // counts fields from 1 but keys from 0, as the file does.
    bool ok = false;
    const int v = fields.at(i).trimmed().toInt(&ok);
    if (!ok)
        Fail(QStringLiteral("Section [%1], key %2, field %3: \"%4\" is not a whole number")
                 .arg(section)
                 .arg(key)
                 .arg(i + 1)
                 .arg(fields.at(i).trimmed()));
    return v;
}

double ToDouble(const QStringList& fields, int i, const QString& section, int key)
{
    bool ok = false;
    const double v = fields.at(i).trimmed().toDouble(&ok); // C locale: '.' only
    if (!ok || !std::isfinite(v))
        Fail(QStringLiteral("Section [%1], key %2, field %3: \"%4\" is not a number")
                 .arg(section)
                 .arg(key)
                 .arg(i + 1)
                 .arg(fields.at(i).trimmed()));
    return v;
}

int KeyCount(const TIniFile& ini, const QString& section)
{
    // The count serves as the upper end of the key loops. With keys 0, 1 and 3 it is 3, and Fields
    // then fails on the missing key 2 instead of dropping the last row unnoticed.
    return static_cast<int>(ini.ReadSection(section).size());
}

} // namespace

TObjectFile ObjectFileFromParts(const std::vector<TObjParam>& parts)
{
    TObjectFile file;
    if (parts.empty())
        return file;
    // Numbers are written relative to the root: parts 40, 41 and 42 become 0, 1 and 2. The parts'
    // own numbers have no meaning in another database.
    const int a = parts.front().N_Sample;
    for (const TObjParam& p : parts) {
        if (p.Name_Sample.contains(QLatin1Char(',')))
            Fail(QStringLiteral("The part name \"%1\" holds a comma, which an object file cannot keep").arg(p.Name_Sample));
        file.Samples.push_back({p.N_Sample - a, p.Name_Sample, p.N_Form, p.N_Matter, p.Is_Embedded});
        file.Parameters.push_back({p.N_Sample - a, p.SampleParam1, p.SampleParam2, p.SampleParam3});
    }
    // Starts at 1 because the root has no parent. ParentIndex is a position in parts, not a sample
    // number; one outside the list makes at() throw std::out_of_range.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const TObjParam& p = parts[i];
        const TObjParam& parent = parts.at(static_cast<std::size_t>(p.ParentIndex));
        file.Components.push_back({parent.N_Sample - a, p.N_Sample - a, p.R, p.Phi, p.Z});
    }
    return file;
}

namespace {

struct TSectionValues
{
    QString Section;
    QStringList Values; // of the keys 0, 1, 2, ...
};

std::vector<TSectionValues> Sections(const TObjectFile& file)
{
    std::vector<TSectionValues> out{{kSample, {}}, {kParameters, {}}, {kComponents, {}}};
    // The fields go into a single arg call, which replaces all places at once. With chained calls
    // a part name holding "%3" would be filled in by a later one.
    for (const TObjectFileSample& s : file.Samples)
        out[0].Values << QStringLiteral("%1,%2,%3,%4,%5")
                             .arg(Int4(s.N_Sample), s.Name.rightJustified(10), Int4(s.N_Form), Int4(s.N_Matter),
                                  Int4(s.Embedded ? 1 : 0));
    for (const TObjectFileParameters& p : file.Parameters)
        out[1].Values << QStringLiteral("%1,%2,%3,%4").arg(Int4(p.N_Sample), Length(p.P1), Length(p.P2), Length(p.P3));
    for (const TObjectFileComponent& c : file.Components)
        out[2].Values << QStringLiteral("%1,%2,%3,%4,%5")
                             .arg(Int4(c.Parent), Int4(c.Child), Fixed15(c.R), Fixed15(c.Phi), Fixed15(c.Z));
    return out;
}

} // namespace

QString ObjectFileText(const TObjectFile& file)
{
    QStringList lines;
    for (const TSectionValues& section : Sections(file)) {
        if (!lines.isEmpty())
            lines << QString();
        lines << QStringLiteral("[%1]").arg(section.Section);
        // The value is inserted last, so percent signs in it are left alone.
        for (int k = 0; k < section.Values.size(); ++k)
            lines << QStringLiteral("%1=%2").arg(k).arg(section.Values.at(k));
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

TObjectFile ParseObjectFile(const QString& text)
{
    TIniFile ini;
    ini.SetText(text);
    TObjectFile file;
    const int samples = KeyCount(ini, kSample);
    if (samples == 0)
        Fail(QStringLiteral("The file has no parts (section [Sample] is missing or empty)"));
    // The numbers seen so far; parameters and components may refer to these alone, so [Sample] has
    // to be read first.
    QSet<int> numbers;
    for (int i = 0; i < samples; ++i) {
        const QStringList f = Fields(ini, kSample, i, 5);
        TObjectFileSample s;
        s.N_Sample = ToInt(f, 0, kSample, i);
        s.Name = f.at(1).trimmed();
        s.N_Form = ToInt(f, 2, kSample, i);
        s.N_Matter = ToInt(f, 3, kSample, i);
        s.Embedded = ToInt(f, 4, kSample, i) != 0;
        if (s.N_Form < sfPoint || s.N_Form > sfBox)
            Fail(QStringLiteral("Section [Sample], key %1: the form %2 is not 1 to 4").arg(i).arg(s.N_Form));
        if (numbers.contains(s.N_Sample))
            Fail(QStringLiteral("Section [Sample], key %1: the sample %2 is listed twice").arg(i).arg(s.N_Sample));
        numbers.insert(s.N_Sample);
        file.Samples.push_back(s);
    }
    const int parameters = KeyCount(ini, kParameters);
    for (int i = 0; i < parameters; ++i) {
        const QStringList f = Fields(ini, kParameters, i, 4);
        TObjectFileParameters p{ToInt(f, 0, kParameters, i), ToDouble(f, 1, kParameters, i),
                                ToDouble(f, 2, kParameters, i), ToDouble(f, 3, kParameters, i)};
        if (!numbers.contains(p.N_Sample))
            Fail(QStringLiteral("Section [SampleParameters], key %1: no part %2 in [Sample]").arg(i).arg(p.N_Sample));
        file.Parameters.push_back(p);
    }
    const int components = KeyCount(ini, kComponents);
    std::map<int, std::vector<int>> children;
    QSet<int> hasParent;
    for (int i = 0; i < components; ++i) {
        const QStringList f = Fields(ini, kComponents, i, 5);
        TObjectFileComponent c{ToInt(f, 0, kComponents, i), ToInt(f, 1, kComponents, i), ToDouble(f, 2, kComponents, i),
                               ToDouble(f, 3, kComponents, i), ToDouble(f, 4, kComponents, i)};
        for (int n : {c.Parent, c.Child})
            if (!numbers.contains(n))
                Fail(QStringLiteral("Section [SampleComponents], key %1: no part %2 in [Sample]").arg(i).arg(n));
        // One parent per part at most. Together with the walk from the root below, this makes the
        // pairs a tree.
        if (hasParent.contains(c.Child))
            Fail(QStringLiteral("Section [SampleComponents], key %1: the part %2 has two parents").arg(i).arg(c.Child));
        hasParent.insert(c.Child);
        children[c.Parent].push_back(c.Child);
        file.Components.push_back(c);
    }
    // Every part hangs below the root (the first part), once: no loops, nothing left over.
    const int root = file.Samples.front().N_Sample;
    if (hasParent.contains(root))
        Fail(QStringLiteral("The root part %1 is listed as a component: the parts form a loop").arg(root));
    // Walks down from the root and marks what it meets. Single parents do not rule out a loop
    // apart from the root: with the pairs 0-1, 2-3 and 3-2 each child has one parent and the root
    // 0 has none, yet only 0 and 1 are reached, and part 2 is refused.
    QSet<int> reached{root};
    std::vector<int> stack{root};
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        for (int c : children[n])
            if (!reached.contains(c)) {
                reached.insert(c);
                stack.push_back(c);
            }
    }
    for (const TObjectFileSample& s : file.Samples)
        if (!reached.contains(s.N_Sample))
            Fail(QStringLiteral("The part %1 (\"%2\") is not inside the root part").arg(s.N_Sample).arg(s.Name));
    return file;
}

void ExportObjectFile(const std::vector<TObjParam>& parts, const QString& fileName)
{
    // Converted before the file is opened, so a part name that is refused leaves an existing file
    // untouched.
    const TObjectFile file = ObjectFileFromParts(parts);
    try {
        TIniFile ini(fileName, TIniFile::TWriteMode::Deferred);
        for (const TSectionValues& section : Sections(file)) {
            // Old keys have to go first: two parts written over a file of five would otherwise
            // leave keys 2 to 4 behind, and ParseObjectFile would count them as parts.
            ini.EraseSection(section.Section);
            for (int k = 0; k < section.Values.size(); ++k)
                ini.WriteString(section.Section, QString::number(k), section.Values.at(k));
        }
        ini.UpdateFile();
    } catch (const EIniFileError& e) {
        Fail(QString::fromStdString(e.what()));
    }
}

QString ObjectNameOfFile(const QString& fileName)
{
    // Cut at the first dot, not the last: "beaker.v2.ini" gives "beaker", and ".ini" gives an
    // empty name, which ImportObjectFile refuses.
    return QFileInfo(fileName).fileName().section(QLatin1Char('.'), 0, 0);
}

TImportedObject ImportObject(TDbConnection& objects, const TObjectFile& file, const QString& name)
{
    if (file.Samples.empty())
        Fail(QStringLiteral("The file has no parts"));
    // Numbers another program took first meet their keys: the import is repeated above them.
    TImportedObject imported;
    // The block may run more than once, so everything that depends on the stored numbers is worked
    // out inside it, the result included.
    SaveWithRetries(objects, [&] {
        // An empty table gives 0, so the first sample gets number 1.
        const qint64 a = objects.Scalar(QStringLiteral("SELECT COALESCE(MAX(N_Sample), 0) FROM Sample")).toLongLong() + 1;
        const qint64 b = objects.Scalar(QStringLiteral("SELECT COALESCE(MAX(N_Object), 0) FROM Objects")).toLongLong();
        // The file's numbers, moved above every stored sample (the lowest of them to a). The numbers are
        // whole numbers of the file, so their span may be anything up to 2^32: the new numbers must stay
        // sample numbers (int) however far apart the file's lie.
        qint64 lowest = file.Samples.front().N_Sample, highest = lowest;
        for (const TObjectFileSample& s : file.Samples) {
            lowest = std::min<qint64>(lowest, s.N_Sample);
            highest = std::max<qint64>(highest, s.N_Sample);
        }
        // The highest new number is highest - lowest + a, computed in 64 bits so that the test
        // itself cannot overflow. The object gets b + 1, so b has to stay below the largest int.
        if (highest - lowest + a > std::numeric_limits<int>::max() || b >= std::numeric_limits<int>::max())
            Fail(QStringLiteral("The sample numbers of the file span %1 to %2, too far apart to be stored above the %3 "
                                "sample numbers in use")
                     .arg(lowest)
                     .arg(highest)
                     .arg(a - 1));
        // Gaps are kept: with 40 samples numbered up to 40, a is 41 and the file's 5, 7 and 9
        // become 41, 43 and 45. The subtraction is done in 64 bits because lowest is a qint64.
        const auto id = [&](int relative) { return static_cast<int>(relative - lowest + a); };
        // Parts are stored before the rows that refer to them, and the object that names the root
        // comes last.
        for (const TObjectFileSample& s : file.Samples)
            objects.Execute(QStringLiteral("INSERT INTO Sample (N_Sample, Name_Sample, N_Form, N_Matter, Is_Embedded) "
                                           "VALUES (?, ?, ?, ?, ?)"),
                            {id(s.N_Sample), s.Name, s.N_Form, s.N_Matter, s.Embedded});
        for (const TObjectFileComponent& c : file.Components)
            objects.Execute(QStringLiteral("INSERT INTO SampleComponents (N_Sample, N_SampleComponent, R, Phi, Z) "
                                           "VALUES (?, ?, ?, ?, ?)"),
                            {id(c.Parent), id(c.Child), c.R, c.Phi, c.Z});
        for (const TObjectFileParameters& p : file.Parameters)
            objects.Execute(QStringLiteral("INSERT INTO SampleParameters (N_Sample, SampleParam1, SampleParam2, SampleParam3) "
                                           "VALUES (?, ?, ?, ?)"),
                            {id(p.N_Sample), p.P1, p.P2, p.P3});
        // The root is the first part listed, which need not have the lowest number: if the file
        // lists 7 and then 5, and a is 41, the root becomes 43.
        imported = {static_cast<int>(b + 1), id(file.Samples.front().N_Sample), name};
        objects.Execute(QStringLiteral("INSERT INTO Objects (N_Object, N_Sample, Name) VALUES (?, ?, ?)"),
                        {imported.N_Object, imported.RootSample, name});
    });
    return imported;
}

TImportedObject ImportObjectFile(TDbConnection& objects, const QString& fileName)
{
    QString text;
    try {
        TIniFile ini(fileName, TIniFile::TWriteMode::Deferred);
        text = ini.Text();
    } catch (const EIniFileError& e) {
        Fail(QString::fromStdString(e.what()));
    }
    // Tested before parsing, so that a missing file is reported by its name.
    if (!QFileInfo::exists(fileName))
        Fail(QStringLiteral("The file %1 is not there").arg(fileName));
    const QString name = ObjectNameOfFile(fileName);
    if (name.trimmed().isEmpty())
        Fail(QStringLiteral("The file name %1 gives no object name").arg(fileName));
    // The text is parsed before ImportObject is entered, so a malformed file is refused with
    // nothing stored.
    return ImportObject(objects, ParseObjectFile(text), name);
}
