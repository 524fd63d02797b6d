// The Objects database: sample trees stored as objects, and source spectra with their nuclides.

#include "IsoObjectsDataModule.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace {

// Stores sample trees and source spectra as rows of the objects database and turns those rows back
// into memory. WriteObject writes a tree in pre-order, and AssignIds walks the same order to put
// the stored ids into the caller's tree once the save has gone through. Reading runs through
// LoadNode, which recurses over the component rows and shares a material cache that lives for one
// LoadSampleTree call. Templates are stored as trees too, and the kinds that cannot be read back
// from a tree also get a pattern row. Work passed to SaveWithRetries may run more than once, so it
// must start afresh each time.
const QString Separator = QStringLiteral("___");

// MAX over an empty table is NULL, which toInt turns into 0, so the first number is 1; a highest
// number of 41 gives 42. Nothing is reserved here: the number is taken only when a row is inserted
// with it.
int NextId(TDbConnection& db, const QString& table, const QString& column)
{
    return db.Scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(column, table)).toInt() + 1;
}

// Visits a node before its children, in list order. An exception from visit ends the walk, which
// is how CheckMaterials stops at the first bad part.
void PreOrder(const TSample& s, const std::function<void(const TSample&)>& visit)
{
    visit(s);
    for (int i = 0; i < s.Samples.Count(); ++i)
        PreOrder(*s.Samples.GetItem(i), visit);
}

// Ids are matched by position alone, so this walk must keep the order of the write step in
// WriteObject. For a root with children A and B, where A holds C, the ids go to root, A, C, B. The
// counter next is shared by the whole recursion, and ids needs one entry per node.
void AssignIds(TSample& s, const std::vector<int>& ids, std::size_t& next)
{
    s.N_Sample = ids[next++];
    s.N_Matter = s.Material.Number();
    for (int i = 0; i < s.Samples.Count(); ++i)
        AssignIds(*s.Samples.GetItem(i), ids, next);
}

QString PartName(const TSample& s)
{
    return s.Name.isEmpty() ? QStringLiteral("(unnamed)") : s.Name;
}

} // namespace

// Both pointers may be null. Without a materials database, materials are loaded as bare numbers
// and saves skip the lookup of the number; without an absorptions database, the materials database
// is used in its place.
TIsoObjectsData::TIsoObjectsData(TDbConnection& objects, TDbConnection* materials, TDbConnection* absorptions)
    : FObjects(objects), FMaterials(materials), FAbsorptions(absorptions)
{
}

bool TIsoObjectsData::FindObjectByName(const QString& name, int& nObject)
{
    // Nothing here requires names to be unique: of several objects with the same name, the lowest
    // number wins. nObject is left as it was when none is found.
    const QVariant id =
        FObjects.Scalar(QStringLiteral("SELECT N_Object FROM Objects WHERE Name = ? ORDER BY N_Object LIMIT 1"), {name});
    if (!id.isValid())
        return false;
    nObject = id.toInt();
    return true;
}

std::optional<int> TIsoObjectsData::ObjectRoot(int nObject)
{
    const QVariant root = FObjects.Scalar(QStringLiteral("SELECT N_Sample FROM Objects WHERE N_Object = ?"), {nObject});
    if (!root.isValid())
        return std::nullopt;
    return root.toInt();
}

// ---------------------------------------------------------------------------------------------
// Reading a tree

void TIsoObjectsData::LoadMaterial(TMaterial& material, int number)
{
    // With no database to ask, the material is reset and keeps only its number, so a later save
    // can still write the same N_Matter.
    if (!FMaterials) {
        material = TMaterial();
        material.SetNumber(number);
        return;
    }
    // Each number is read from the databases once per tree, however many parts share the material.
    auto cached = FMaterialCache.find(number);
    if (cached == FMaterialCache.end()) {
        TMaterial m;
        m.LoadFromDB(number, *FMaterials, FAbsorptions ? FAbsorptions : FMaterials, false);
        cached = FMaterialCache.emplace(number, std::move(m)).first;
    }
    material = cached->second;
}

void TIsoObjectsData::LoadNode(TSample& sample, int id, std::vector<int>& path)
{
    // The path holds only the ancestors of this node, not all ids met so far. A sample used in two
    // branches is therefore loaded twice as separate nodes, while a chain such as 5, 8, 5 throws
    // instead of recursing without end.
    if (std::find(path.begin(), path.end(), id) != path.end())
        throw EObjectsError(QStringLiteral("The stored sample %1 contains itself").arg(id).toStdString());
    QSqlQuery row = FObjects.Query(
        QStringLiteral("SELECT Name_Sample, N_Form, N_Matter, Is_Embedded FROM Sample WHERE N_Sample = ?"), {id});
    if (!row.next())
        throw EObjectsError(QStringLiteral("The stored sample %1 is missing").arg(id).toStdString());
    sample.Name = row.value(0).toString();
    sample.N_Sample = id;
    sample.N_Form = row.value(1).toInt();
    sample.N_Matter = row.value(2).toInt();
    const bool embedded = row.value(3).toBool();
    LoadMaterial(sample.Material, sample.N_Matter);

    QSqlQuery sources = FObjects.Query(
        QStringLiteral("SELECT N_Source, Name_Source, N_EnergySpectrum FROM Source WHERE N_Sample = ? ORDER BY rowid"),
        {id});
    while (sources.next()) {
        auto spectrum = std::make_unique<TEnergySpectrum>();
        spectrum->N_Source = sources.value(0).toInt();
        spectrum->Name = sources.value(1).toString();
        spectrum->N_EnergySpectrum = sources.value(2).toInt();
        sample.Spectra.Add(std::move(spectrum));
    }

    QSqlQuery p = FObjects.Query(
        QStringLiteral("SELECT SampleParam1, SampleParam2, SampleParam3 FROM SampleParameters WHERE N_Sample = ?"), {id});
    // A sample without a parameter row keeps the sizes it was constructed with.
    if (p.next()) {
        sample.P1 = p.value(0).toDouble();
        sample.P2 = p.value(1).toDouble();
        sample.P3 = p.value(2).toDouble();
    }
    // WriteObject sets this flag on nodes without children, so there are no components to look
    // for. NULL, which it stores for the others, reads as false.
    if (embedded)
        return;

    path.push_back(id);
    QSqlQuery children = FObjects.Query(QStringLiteral("SELECT N_SampleComponent, R, Phi, Z FROM SampleComponents "
                                                       "WHERE N_Sample = ? ORDER BY rowid"),
                                        {id});
    // The rows are read to the end before the recursion starts, so this query is not being stepped
    // while the children run queries of their own.
    std::vector<std::tuple<int, double, double, double>> rows;
    while (children.next())
        rows.emplace_back(children.value(0).toInt(), children.value(1).toDouble(), children.value(2).toDouble(),
                          children.value(3).toDouble());
    for (const auto& [child, r, phi, z] : rows) {
        auto node = std::make_unique<TSample>();
        // A position belongs to the link between parent and child, not to the sample's own row, so
        // it is set here; LoadNode leaves R, Phi and Z alone.
        node->R = r;
        node->Phi = phi;
        node->Z = z;
        LoadNode(*node, child, path);
        sample.Samples.Add(std::move(node));
    }
    // Takes this id off again, so that a sibling's branch may use the same sample without being
    // taken for a loop.
    path.pop_back();
}

bool TIsoObjectsData::LoadSampleTree(TSample& sample, int nSample)
{
    // A missing root is an ordinary false, whereas a missing sample deeper in the tree makes
    // LoadNode throw.
    if (!FObjects.Scalar(QStringLiteral("SELECT 1 FROM Sample WHERE N_Sample = ?"), {nSample}).isValid())
        return false;
    // Loading goes into a separate tree, so a throw halfway leaves the caller's sample as it was.
    TSample fresh;
    std::vector<int> path;
    // The cache is emptied before and after the load, on failure too, so that the next tree sees
    // any change made to the materials in between.
    FMaterialCache.clear();
    try {
        LoadNode(fresh, nSample, path);
    } catch (...) {
        FMaterialCache.clear();
        throw;
    }
    FMaterialCache.clear();
    // The root keeps the position it has: a root has no component row of its own.
    fresh.R = sample.R;
    fresh.Phi = sample.Phi;
    fresh.Z = sample.Z;
    sample.AssignTree(std::move(fresh));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing a tree

void TIsoObjectsData::CheckMaterial(const TMaterial& material, const QString& part)
{
    const int number = material.Number();
    const QString name = material.ShortNameEn().isEmpty() ? material.ShortNameRu() : material.ShortNameEn();
    // This test holds even without a materials database. The name serves only to make the message
    // clearer.
    if (number <= 0)
        throw EObjectsError(
            QStringLiteral("The part \"%1\" has no material of the materials database%2")
                .arg(part, name.isEmpty() ? QString() : QStringLiteral(" (\"%1\" is not one of them)").arg(name))
                .toStdString());
    if (FMaterials &&
        !FMaterials->Scalar(QStringLiteral("SELECT 1 FROM Materials WHERE Number = ?"), {number}).isValid())
        throw EObjectsError(QStringLiteral("The material %1 of the part \"%2\" is not in the materials database")
                                .arg(number)
                                .arg(part)
                                .toStdString());
}

void TIsoObjectsData::CheckMaterials(const TSample& tree)
{
    // Runs over the whole tree before a save writes its first row, and throws at the first part
    // that fails. Besides the material it checks that the form is in range and that sizes and
    // position are finite, so NaN and infinity never reach the tables by this path.
    PreOrder(tree, [&](const TSample& s) {
        CheckMaterial(s.Material, PartName(s));
        if (s.N_Form < sfPoint || s.N_Form > sfBox)
            throw EObjectsError(
                QStringLiteral("The part \"%1\" has the form %2, not 1 to 4").arg(PartName(s)).arg(s.N_Form).toStdString());
        if (!std::isfinite(s.P1) || !std::isfinite(s.P2) || !std::isfinite(s.P3) || !std::isfinite(s.R) ||
            !std::isfinite(s.Phi) || !std::isfinite(s.Z))
            throw EObjectsError(
                QStringLiteral("The part \"%1\" has a size or position that is not a number").arg(PartName(s)).toStdString());
    });
}

std::vector<int> TIsoObjectsData::StoredTreeIds(int root)
{
    std::vector<int> ids;
    std::set<int> seen;
    const std::function<void(int)> walk = [&](int id) {
        // Unlike LoadNode, this walk does not throw on a loop or a shared sample: each id is
        // listed once, at its first visit. The list starts with the root, even if the root has no
        // components.
        if (!seen.insert(id).second)
            return;
        ids.push_back(id);
        QSqlQuery q = FObjects.Query(
            QStringLiteral("SELECT N_SampleComponent FROM SampleComponents WHERE N_Sample = ? ORDER BY rowid"), {id});
        std::vector<int> children;
        while (q.next())
            children.push_back(q.value(0).toInt());
        for (int child : children)
            walk(child);
    };
    walk(root);
    return ids;
}

void TIsoObjectsData::DeleteSampleRows(const std::vector<int>& ids)
{
    for (int id : ids) {
        // Links are removed in both directions, so a component row of another tree that points at
        // one of these samples goes as well.
        FObjects.Execute(QStringLiteral("DELETE FROM SampleComponents WHERE N_Sample = ? OR N_SampleComponent = ?"),
                         {id, id});
        FObjects.Execute(QStringLiteral("DELETE FROM SampleParameters WHERE N_Sample = ?"), {id});
    }
    // The sample rows go in a second pass, once the parameter and component rows that name them
    // are gone.
    for (int id : ids)
        FObjects.Execute(QStringLiteral("DELETE FROM Sample WHERE N_Sample = ?"), {id});
}

TIsoObjectsData::TWrittenObject TIsoObjectsData::WriteObject(const TSample& tree, int nObject, const QString& name,
                                                             std::optional<int> nPattern)
{
    TWrittenObject written;
    std::vector<int> reused;
    // A positive number is kept even if no such object is stored yet; zero or less asks for a new
    // one.
    if (nObject > 0) {
        if (const std::optional<int> root = ObjectRoot(nObject)) {
            // The ids must be collected before the deletion, because the walk follows the
            // component rows that DeleteSampleRows removes.
            reused = StoredTreeIds(*root);
            FObjects.Execute(QStringLiteral("DELETE FROM Objects WHERE N_Object = ?"), {nObject});
            DeleteSampleRows(reused);
        }
        written.N_Object = nObject;
    } else {
        written.N_Object = NextId(FObjects, QStringLiteral("Objects"), QStringLiteral("N_Object"));
    }

    int next = NextId(FObjects, QStringLiteral("Sample"), QStringLiteral("N_Sample"));
    const int count = tree.TreeSize();
    for (int i = 0; i < count; ++i)
        written.Ids.push_back(i < static_cast<int>(reused.size()) ? reused[static_cast<std::size_t>(i)] : next++);

    std::size_t index = 0;
    const std::function<void(const TSample&, int)> write = [&](const TSample& s, int parent) {
        // The shared index advances before the recursion, so a parent takes its id ahead of its
        // children. Its sample row then also exists by the time a component row refers to it.
        const int id = written.Ids[index++];
        const bool leaf = s.Samples.Count() == 0;
        FObjects.Execute(QStringLiteral("INSERT INTO Sample (N_Sample, Name_Sample, N_Form, N_Matter, Is_Embedded) "
                                        "VALUES (?, ?, ?, ?, ?)"),
                         {id, s.Name, s.N_Form, s.Material.Number(), leaf ? QVariant(true) : QVariant()});
        FObjects.Execute(QStringLiteral("INSERT INTO SampleParameters (N_Sample, SampleParam1, SampleParam2, "
                                        "SampleParam3) VALUES (?, ?, ?, ?)"),
                         {id, s.P1, s.P2, s.P3});
        // The root comes in with parent -1 and gets no component row, so its own R, Phi and Z are
        // not stored.
        if (parent > 0)
            FObjects.Execute(QStringLiteral("INSERT INTO SampleComponents (N_Sample, N_SampleComponent, R, Phi, Z) "
                                            "VALUES (?, ?, ?, ?, ?)"),
                             {parent, id, s.R, s.Phi, s.Z});
        for (int i = 0; i < s.Samples.Count(); ++i)
            write(*s.Samples.GetItem(i), id);
    };
    write(tree, -1);
    // Written last because it points to the root's sample row, whose id is the first in the list.
    // An absent pattern is stored as NULL.
    FObjects.Execute(QStringLiteral("INSERT INTO Objects (N_Object, Name, N_Sample, N_Pattern) VALUES (?, ?, ?, ?)"),
                     {written.N_Object, name, written.Ids.front(), nPattern ? QVariant(*nPattern) : QVariant()});
    return written;
}

int TIsoObjectsData::SaveObject(TSample& tree, int nObject, const QString& name, std::optional<int> nPattern)
{
    CheckMaterials(tree);
    // New numbers that another program took first meet its keys: the save is repeated.
    TWrittenObject written;
    // Each attempt replaces written as a whole, so ids from a failed attempt do not pile up. The
    // tree gets its ids only afterwards, and a save that throws leaves the old ones in place.
    SaveWithRetries(FObjects, [&] { written = WriteObject(tree, nObject, name, nPattern); });
    std::size_t next = 0;
    AssignIds(tree, written.Ids, next);
    return written.N_Object;
}

void TIsoObjectsData::DeleteObject(int nObject)
{
    TTransaction transaction(FObjects);
    // The root must be looked up before the object row that names it is deleted. An unknown number
    // has no root, and the tree step is skipped.
    const std::optional<int> root = ObjectRoot(nObject);
    FObjects.Execute(QStringLiteral("DELETE FROM Objects WHERE N_Object = ?"), {nObject});
    if (root)
        DeleteSampleRows(StoredTreeIds(*root));
    transaction.Commit();
}

void TIsoObjectsData::DeleteObjectRow(int nObject)
{
    // Removes the object row alone; the sample rows of its tree stay in the database.
    FObjects.Execute(QStringLiteral("DELETE FROM Objects WHERE N_Object = ?"), {nObject});
}

// ---------------------------------------------------------------------------------------------
// Source spectra

QStringList TIsoObjectsData::LoadEnergySpectra(TEnergySpectra& list)
{
    // Stored spectra are all read first and then merged into the list. The result holds warnings
    // about shared names, not errors.
    QStringList warnings;
    std::vector<std::unique_ptr<TEnergySpectrum>> read;
    QSqlQuery rows = FObjects.Query(
        QStringLiteral("SELECT N_EnergySpectrum, EnergySpectrum, Comments FROM SampleEnergySpectrum ORDER BY rowid"));
    while (rows.next()) {
        auto s = std::make_unique<TEnergySpectrum>();
        s->N_EnergySpectrum = rows.value(0).toInt();
        s->LineText = rows.value(1).toString();
        const QString comments = rows.value(2).toString();
        QSqlQuery nuclides = FObjects.Query(QStringLiteral("SELECT N_Nuclide, Name_Nuclide, Activity, AttDate, MesDate "
                                                           "FROM SampleNuclides WHERE N_EnergySpectrum = ? "
                                                           "ORDER BY N_Nuclide, rowid"),
                                            {s->N_EnergySpectrum});
        while (nuclides.next()) {
            auto n = std::make_unique<TNuclide>();
            n->Number = nuclides.value(0).toInt();
            n->Name = nuclides.value(1).toString();
            n->Activity = nuclides.value(2).toDouble();
            n->AttestationDate = nuclides.value(3).toDouble();
            n->MeasurementDate = nuclides.value(4).toDouble();
            s->Nuclides.Add(std::move(n));
        }
        // "<name>___<comment>"; a text without the separator is a name alone.
        const qsizetype separator = comments.indexOf(Separator);
        // This has to follow the nuclide loop, because a spectrum stored without any comment text
        // takes its name from the nuclides just read.
        if (comments.isEmpty()) {
            s->Name = s->GetNuclideNames();
        } else if (separator < 0) {
            s->Name = comments;
        } else {
            // The split is at the first separator: "Source A___old___spare" gives the name "Source
            // A" and the comment "old___spare".
            s->Name = comments.left(separator);
            s->Comment = comments.mid(separator + Separator.size());
        }
        read.push_back(std::move(s));
    }
    for (auto& s : read) {
        // A number already in the list keeps the caller's entry, and the stored one is dropped.
        if (list.IndexOfId(s->N_EnergySpectrum) >= 0)
            continue;
        // A shared name only causes a warning and the spectrum is still added. The loop stops at
        // the first match, so each added spectrum gives at most one warning.
        for (int i = 0; i < list.Count(); ++i)
            if (list.GetItem(i)->Name == s->Name) {
                warnings << QStringLiteral("Two stored sources are named \"%1\" (numbers %2 and %3)")
                                .arg(s->Name)
                                .arg(list.GetItem(i)->N_EnergySpectrum)
                                .arg(s->N_EnergySpectrum);
                break;
            }
        list.Add(std::move(s));
    }
    return warnings;
}

void TIsoObjectsData::SaveEnergySpectrum(TEnergySpectrum& spectrum)
{
    int id = spectrum.N_EnergySpectrum;
    // A new spectrum takes the next number and replaces nothing: a number another program took
    // first meets its key, and the save is repeated with the number after it.
    SaveWithRetries(FObjects, [&] {
        // The number is taken afresh from the spectrum on each attempt. If a retry kept the number
        // of the failed attempt, it would count as an existing one, and the rows another program
        // stored under it would be deleted.
        id = spectrum.N_EnergySpectrum;
        if (id <= 0) {
            id = NextId(FObjects, QStringLiteral("SampleEnergySpectrum"), QStringLiteral("N_EnergySpectrum"));
        } else {
            // An existing spectrum is replaced whole, nuclide rows first because they refer to it.
            // Nuclides removed in memory thus vanish from the database too.
            FObjects.Execute(QStringLiteral("DELETE FROM SampleNuclides WHERE N_EnergySpectrum = ?"), {id});
            FObjects.Execute(QStringLiteral("DELETE FROM SampleEnergySpectrum WHERE N_EnergySpectrum = ?"), {id});
        }
        // The separator is written even when the comment is empty: "Source A" is stored as "Source
        // A___" and reads back with an empty comment.
        FObjects.Execute(QStringLiteral("INSERT INTO SampleEnergySpectrum (N_EnergySpectrum, EnergySpectrum, Comments) "
                                        "VALUES (?, ?, ?)"),
                         {id, spectrum.LineText, spectrum.Name + Separator + spectrum.Comment});
        for (int i = 0; i < spectrum.Nuclides.Count(); ++i) {
            const TNuclide& n = *spectrum.Nuclides.GetItem(i);
            FObjects.Execute(QStringLiteral("INSERT INTO SampleNuclides (N_EnergySpectrum, N_Nuclide, Name_Nuclide, "
                                            "Activity, AttDate, MesDate) VALUES (?, ?, ?, ?, ?, ?)"),
                             {id, n.Number, n.Name, static_cast<double>(n.Activity), n.AttestationDate,
                              n.MeasurementDate});
        }
    });
    // Set only after the save went through, so a new spectrum whose save throws still counts as
    // new.
    spectrum.N_EnergySpectrum = id;
}

void TIsoObjectsData::DeleteEnergySpectrum(int id)
{
    TTransaction transaction(FObjects);
    FObjects.Execute(QStringLiteral("DELETE FROM SampleNuclides WHERE N_EnergySpectrum = ?"), {id});
    FObjects.Execute(QStringLiteral("DELETE FROM SampleEnergySpectrum WHERE N_EnergySpectrum = ?"), {id});
    transaction.Commit();
}

// ---------------------------------------------------------------------------------------------
// Templates as objects

bool TIsoObjectsData::LoadTemplateObject(TObjectTemplate& t, int nObject)
{
    QSqlQuery object = FObjects.Query(QStringLiteral("SELECT Name, N_Sample FROM Objects WHERE N_Object = ?"), {nObject});
    // An unknown object number gives false, while an object row whose tree is gone throws.
    if (!object.next())
        return false;
    const QString name = object.value(0).toString();
    TSample tree;
    if (!LoadSampleTree(tree, object.value(1).toInt()))
        throw EObjectsError(
            QStringLiteral("The object %1 (\"%2\") has no stored tree").arg(nObject).arg(name).toStdString());
    // This may refuse the tree by throwing, so the template's name is changed only after it has
    // returned.
    t.LoadFromSample(tree);
    t.Name = name;
    return true;
}

int TIsoObjectsData::StoreTemplate(TObjectTemplate& t, int nObject, const QString& name)
{
    // The template is its own root here, so after this call it holds the tree that the check and
    // the write walk over. Bad dimensions throw before any row is touched.
    t.BuildSample(t);
    CheckMaterials(t);
    // Numbers of either database that another program took first are met as for a tree: the save
    // is repeated, the template row with it.
    TWrittenObject written;
    SaveWithRetries(FObjects, [&] {
        written = WriteObject(t, nObject, name, t.N_Pattern());
        // Kinds that cannot recover their parameters from the tree save them separately. This
        // needs the object number that WriteObject has just settled, and it is repeated with each
        // attempt because that number may change.
        if (!t.ReadsBackFromTree())
            SavePattern(t, written.N_Object, name, -1);
    });
    std::size_t next = 0;
    AssignIds(t, written.Ids, next);
    return written.N_Object;
}

bool TIsoObjectsData::LoadTemplate(TObjectTemplate& t, int nObject)
{
    // The choice mirrors StoreTemplate: what was saved as a tree alone is read from the tree, the
    // rest from the pattern.
    return t.ReadsBackFromTree() ? LoadTemplateObject(t, nObject) : LoadPattern(t, nObject);
}
