/*
 * Converts a detector between the editor's model and the in-file form. Export fills a TInDetector
 * with the dimensions and layers of the model; import looks up keys in the text and fills a copy
 * of the model, which replaces the caller's at the end. Materials are written by name, so export
 * prefers a name that the library's lookup leads back to the same material, and writes a single
 * blank when there is none. Import does not stop at a bad dimension or an unknown component but
 * lists it in the report.
 */
#include "BovralInFile.h"

#include "SuiteSchema.h"

#include <QFileInfo>

#include <cmath>

namespace bovral {

using namespace DetectorInFile;

namespace {

// More components than this in one layer is not a detector layer but a damaged file.
constexpr int MostComponents = 1000;
// Nor is a dimension longer than 10 m (cm): the cross-section views draw in units of 10 µm held as
// int, which lengths far beyond any detector would overflow.
constexpr double LongestDimension = 1000;

// Tries the short English name first, then the long English, long Russian and short Russian ones.
// If materials 4 and 9 share a short name and the lookup finds 4, then 9 is written under its next
// name that leads back to 9.
QString RoundTripName(const MatLibrary& library, int index)
{
    const Matter& m = library.Material(index);
    for (const QString* name : {&m.ShortNameEn, &m.LongNameEn, &m.LongNameRu, &m.ShortNameRu})
        if (!name->isEmpty() && library.FindByName(*name) == index)
            return *name;
    return QStringLiteral(" ");
}

// Matches by material number, the first match winning. A negative number matches nothing, so the
// caller has to fall back on the name.
std::optional<int> LibraryIndex(const MatLibrary& library, const Matter& m)
{
    for (int i = 0; i < library.MaterialCount(); ++i)
        if (library.Material(i).Number == m.Number && m.Number >= 0)
            return i;
    return std::nullopt;
}

} // namespace

// Accepts a name only if exactly one material bears it in any of its four name fields; two
// candidates give a blank rather than a guess. The name returned may differ from the one given,
// since it is chosen anew for the round trip.
QString InFileMaterialName(const MatLibrary& library, const QString& name)
{
    std::optional<int> only;
    for (int i = 0; i < library.MaterialCount(); ++i) {
        const Matter& m = library.Material(i);
        if (m.LongNameRu == name || m.ShortNameRu == name || m.LongNameEn == name || m.ShortNameEn == name) {
            if (only)
                return QStringLiteral(" ");
            only = i;
        }
    }
    return only ? RoundTripName(library, *only) : QStringLiteral(" ");
}

TInDetector InDetectorFromModel(const TBovralModel& model, const MatLibrary& library)
{
    TInDetector d;
    const DetectorRecord& r = model.Detector;
    d.Scintillator = r.Type == DetectorScintillator;
    // The columns in the table's order, as an export from the database writes them.
    const SuiteSchema::TTable* table =
        SuiteSchema::Schema(SuiteSchema::TSuiteBase::Detectors).FindTable(QStringLiteral("Dimensions"));
    // Starts at 1, so the table's first column is left out. Every other column gets an entry,
    // which stays without a value when it is no dimension or belongs to the other detector type.
    for (std::size_t c = 1; c < table->Columns.size(); ++c) {
        const QString& column = table->Columns[c].Name;
        std::optional<double> value;
        for (int i = 0; i < DetectorDimensionCount; ++i)
            if (column == QLatin1String(DetectorDimensions()[static_cast<std::size_t>(i)].Column) &&
                IsCoaxialDimension(i) == !d.Scintillator)
                value = r.Dimensions[static_cast<std::size_t>(i)];
        d.Dimensions.push_back({column, value});
    }
    for (const TLayerRow& row : DetectorLayerRows(r.Type)) {
        const MatWorking& m = model.Layer(*row.Material);
        TInLayer layer;
        layer.LayerName = QLatin1String(row.Name);
        layer.Density = m.Density();
        for (const TMatterElement& e : m.Elements())
            layer.Elements.push_back({e.Z, e.Fraction});
        // A layer without a long Russian name is looked up under "none".
        layer.MaterialName = InFileMaterialName(library, m.LongNameRu.isEmpty() ? QStringLiteral("none") : m.LongNameRu);
        for (int c = 0; c < m.ComponentCount(); ++c) {
            // The number identifies a component even if its name has changed; the name serves only
            // when the number is not in the library.
            const std::optional<int> index = LibraryIndex(library, m.Component(c));
            layer.Components.push_back(
                {index ? RoundTripName(library, *index) : InFileMaterialName(library, m.Component(c).LongNameRu),
                 m.Weight(c)});
        }
        d.Layers.push_back(std::move(layer));
    }
    return d;
}

// Works on a copy, so an exception on the way leaves the caller's model as it was. The type and
// the dimensions that the text does not give keep their former values, while the layers from
// M_DC_Crystal on are emptied first and do not mix old components with imported ones.
TImportReport ImportInText(const TInText& text, const QString& name, const MatLibrary& library, TBovralModel& model)
{
    TImportReport report;
    report.Name = name;
    TBovralModel imported = model;
    DetectorRecord& r = imported.Detector;
    for (int k = M_DC_Crystal; k < LayerKeyCount; ++k)
        imported.Layers[static_cast<std::size_t>(k)].Clear();

    if (text.Has(QStringLiteral("DetectorType = COAXIAL")))
        r.Type = DetectorCoaxial;
    if (text.Has(QStringLiteral("DetectorType = SCINTILLATOR")))
        r.Type = DetectorScintillator;
    for (int i = 0; i < DetectorDimensionCount; ++i) {
        const QString key = QLatin1String(DetectorDimensions()[static_cast<std::size_t>(i)].Column);
        if (const auto v = text.Number(key + QStringLiteral(" = "))) {
            // Both limits are allowed: 0 and 1000 pass, 1000.5 brings the warning. NaN fails both
            // comparisons and is warned about too.
            if (*v >= 0 && *v <= LongestDimension)
                r.Dimensions[static_cast<std::size_t>(i)] = *v;
            else
                report.Warnings << QStringLiteral("%1 = %2 is not a length from 0 to %3 cm; the dimension is left "
                                                  "as it was")
                                       .arg(key)
                                       .arg(*v)
                                       .arg(LongestDimension);
        }
    }

    // The layers of both detector types are read, whichever type was set above.
    for (int type : {DetectorCoaxial, DetectorScintillator})
        for (const TLayerRow& row : DetectorLayerRows(type)) {
            MatWorking& layer = imported.Layer(*row.Material);
            const TLayerKeys keys = LayerKeys(type == DetectorScintillator, QLatin1String(row.Name));
            // A layer may have several prefixes; the first in the list with a name or a component
            // count in the text is used. If none has either, the first one stays and the layer
            // gets no components.
            QString prefix = keys.Prefix.front();
            for (const QString& p : keys.Prefix)
                if (text.Has(p + QStringLiteral("MName = ")) || text.Has(p + QStringLiteral("Nmaterials = "))) {
                    prefix = p;
                    break;
                }
            if (const auto mname = text.Name(prefix + QStringLiteral("MName = ")))
                layer.LongNameEn = *mname;
            if (const auto count = text.Number(prefix + QStringLiteral("Nmaterials = "))) {
                // The fraction is dropped before the check, so 2.7 gives 2 and -0.5 gives 0
                // without a warning.
                const int n = static_cast<int>(std::trunc(*count));
                if (n < 0 || n > MostComponents)
                    report.Warnings << QStringLiteral("%1Nmaterials = %2 is not a number of components; the "
                                                      "layer is left empty")
                                           .arg(prefix)
                                           .arg(*count);
                // The limit is tested again because the warning above does not leave the block:
                // 1001 would otherwise be read after being refused. A negative n ends the loop at
                // once.
                for (int k = 0; k >= 0 && k < n && n <= MostComponents; ++k) {
                    const QString component =
                        text.Name(QStringLiteral("%1Name[%2] = ").arg(prefix).arg(k)).value_or(QString());
                    const double weight =
                        text.Number(QStringLiteral("%1MatRelWeight[%2] = ").arg(prefix).arg(k)).value_or(0.0);
                    // An unknown component is left out together with its weight; the weights of
                    // the others are stored as read.
                    if (const std::optional<int> index = library.FindByName(component))
                        layer.AddComponent(library.Material(*index), weight);
                    else
                        report.Missing << component;
                }
            }
            // The keys are passed with " = " attached, so the one found can go straight to Number.
            // Without a density key SetDensity is not called; a key whose number cannot be read
            // sets 0.
            if (const auto key = text.FirstKey([&] {
                    QStringList withEquals;
                    for (const QString& k : keys.Density)
                        withEquals << k + QStringLiteral(" = ");
                    return withEquals;
                }()))
                layer.SetDensity(text.Number(*key).value_or(0.0));
        }
    model = std::move(imported);
    return report;
}

TImportReport ImportInFile(const QString& path, const MatLibrary& library, TBovralModel& model)
{
    // The report's name keeps inner dots: "HPGe.1.in" gives "HPGe.1".
    const TInText text = TInText::FromFile(path);
    return ImportInText(text, QFileInfo(path).completeBaseName(), library, model);
}

} // namespace bovral
