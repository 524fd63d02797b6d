/*
 * Holds the texts and choice lists of a properties form and writes them back to a section of the
 * calculation or to a calibration entry. One of FillSection, FillEntry and FillView comes first
 * and sets FMode, which decides how SetText, SetColor and Apply behave. SetText and SetColor keep
 * FOkEnabled current as a quick hint; Apply tests the fields again and changes the target only
 * after all of them pass. Values travel as text: -1 stands for a value not given and is shown as
 * NotEssential for volumes and densities.
 */
#include "EfNuclProperties.h"

#include "DbLink.h"
#include "DovazSession.h"
#include "IniFile.h"
#include "LEfficiency.h"
#include "LFormatNIVO.h"
#include "LMaterialsDataModule.h"
#include "NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace dovaz {

namespace {

// Shared by NumText and IsNumber, so a number written into a list is read back under the same
// format.
const TFormatSettings Fmt;

using TText = TDovazSession::TText;

// Why the properties were not applied, in both languages.
constexpr TText OnlyShownText{"The properties of a calibration file are only shown.",
                              "Свойства файла калибровки только показываются."};
constexpr TText NoSectionText{"There is no section.", "Секции нет."};
constexpr TText NoEntryText{"There is no entry.", "Записи калибровки нет."};
constexpr TText EmptyFieldText{"The field must not be empty.", "Поле не должно быть пустым."};
constexpr TText NotPositiveText{"\"%1\" is neither a positive number nor \"not essential\".",
                                "\"%1\" не является ни положительным числом, ни \"not essential\"."};
constexpr TText NegativeText{"\"%1\" is not a number of 0 or more.", "\"%1\" не является числом от 0 и больше."};
constexpr TText ThickWithoutMaterialText{
    "Invalid combination of the \"Material\" and \"Thick, mm\".\n\r Set zero \"Thick, mm\" or select material.",
    "Недопустимое сочетание \"Материал\" и \"Толщина, мм\".\n\r Задайте нулевую \"Толщина, мм\" или выберите материал."};

QString NumText(double v)
{
    return FloatToStr(v, Fmt);
}

// -1 is a value that is not given.
QString EssText(double v)
{
    return v == -1 ? NotEssential : NumText(v);
}

bool IsNumber(const QString& text, double& v)
{
    return TryStrToFloat(text.trimmed(), v, Fmt);
}

// An item's number; an item that is not a number counts as -1 ("not essential").
double ItemNumber(const QString& text)
{
    // Lets a list that mixes numbers and NotEssential be searched by value: the word reads as -1,
    // the same number that stands for a value not given.
    double v = 0;
    return IsNumber(text, v) ? v : -1;
}

bool ContainsNoCase(const QStringList& items, const QString& text)
{
    return items.contains(text, Qt::CaseInsensitive);
}

// One valid line is enough; a section without lines gives false.
bool HasValidLine(const effreg::TSection& s)
{
    return std::any_of(s.Nuclide.LinesList.begin(), s.Nuclide.LinesList.end(),
                       [](const auto& l) { return l->Valid; });
}

// Whether a value given as number v is present in the items (its text, or "not essential" for -1).
bool PresentEss(const QStringList& items, double v)
{
    return ContainsNoCase(items, NumText(v)) || (v == -1 && items.contains(NotEssential));
}

// Runs parallel to RecentFields: entry i here names the ini section of field i there. Both loops
// over them count to 4, so a new remembered field needs an entry in each array and a higher bound.
const QString RecentSections[] = {QStringLiteral("RecentGeometries"), QStringLiteral("RecentDetectors"),
                                  QStringLiteral("RecentDistances"), QStringLiteral("RecentVolumes")};
const TPropField RecentFields[] = {pfGeometry, pfDetector, pfDistance, pfVolume};

} // namespace

TNuclPropLogic::TNuclPropLogic(TDovazSession& session) : FSession(session) {}

void TNuclPropLogic::Fill(TPropField f, QStringList items, int bold, const QString& text)
{
    FFields[f].Items = std::move(items);
    FFields[f].Bold = bold;
    FFields[f].Text = text;
}

// Looks only for empty texts. Whether a text is a usable number is left to Acceptable.
bool TNuclPropLogic::AllFilled() const
{
    return std::all_of(FFields.begin(), FFields.end(), [](const TPropList& l) { return !l.Text.isEmpty(); });
}

// Adds at the end, so the materials already in the list keep their places ahead of the database's.
void TNuclPropLogic::AppendDatabaseMaterials(QStringList& items) const
{
    for (const QString& name : FSession.MaterialsList())
        if (!items.contains(name) && name.compare(NotEssential, Qt::CaseInsensitive) != 0)
            items << name;
}

// Collects the points of all sections, each name and side pair once regardless of letter case, in
// section order. FPointToSelect becomes the position of the reference among them, or stays -1 when
// it is not there, as when there are no sections at all.
void TNuclPropLogic::FillPoints(const TMeasurementPoint& reference)
{
    FPOMs.Clear();
    FPointToSelect = -1;
    const auto same = [](const TMeasurementPoint& a, const TMeasurementPoint& b) {
        return a.Name().compare(b.Name(), Qt::CaseInsensitive) == 0 &&
               a.Side().compare(b.Side(), Qt::CaseInsensitive) == 0;
    };
    for (const auto& s : FSession.Engine().EffNuclideList) {
        bool taken = false;
        for (int i = 0; i < FPOMs.Count() && !taken; ++i)
            taken = same(FPOMs.GetMeasPoint(i), s->POM);
        if (!taken)
            FPOMs.Add(s->POM);
    }
    for (int i = 0; i < FPOMs.Count() && FPointToSelect < 0; ++i)
        if (same(FPOMs.GetMeasPoint(i), reference))
            FPointToSelect = i;
}

void TNuclPropLogic::FillSection(int sectNo, const TIniFile* recent)
{
    FMode = TPropMode::Section;
    FEntry = nullptr;
    const effreg::TEffEngine& e = FSession.Engine();
    // sectNo is matched against the SectNo of the sections and is not an index; an unknown number
    // falls back to the first section. Apply uses the index found here without searching again, so
    // the section list must keep its order and length until then.
    FNuclNum = 0;
    for (int i = 0; i < int(e.EffNuclideList.size()); ++i)
        if (e.EffNuclideList[i]->SectNo == sectNo) {
            FNuclNum = i;
            break;
        }
    // The lists and texts keep their former content here; only the OK state tells that there is
    // nothing to edit.
    if (e.EffNuclideList.empty()) {
        FOkEnabled = false;
        return;
    }
    const effreg::TSection& s = *e.EffNuclideList[FNuclNum];
    const effreg::TCommonData& m = e.CommonData;

    const auto names = [](const std::optional<QStringList>& list) { return list.value_or(QStringList()); };
    QStringList det = names(e.DetectorList);
    const int detBold = det.size();
    // The measurement's detector is offered even when no list of the calculation has it, but the
    // text shown is the section's own.
    if (!m.Detector.isEmpty() && !det.contains(m.Detector))
        det.prepend(m.Detector);
    Fill(pfDetector, det, detBold, s.CommonData.Detector);
    QStringList geo = names(e.GeometrList);
    const int geoBold = geo.size();
    if (!m.Geometry.isEmpty() && !geo.contains(m.Geometry))
        geo.prepend(m.Geometry);
    Fill(pfGeometry, geo, geoBold, s.CommonData.Geometry);

    FColor = s.Nuclide.Color;

    // Distances of the sections, each value once; the measurement's on top.
    QStringList dis;
    // Compared as numbers rather than as text. Sections at 10, 25 and 10 with a measurement at 5
    // give the list 5, 10, 25; a measurement distance of 0 counts as not given and adds nothing.
    for (const auto& x : e.EffNuclideList)
        if (std::none_of(dis.begin(), dis.end(), [&](const QString& t) { return ItemNumber(t) == x->CommonData.Distance; }))
            dis << NumText(x->CommonData.Distance);
    if (m.Distance != 0 && !ContainsNoCase(dis, NumText(m.Distance)))
        dis.prepend(NumText(m.Distance));
    Fill(pfDistance, dis, dis.size(), NumText(s.CommonData.Distance));

    // Pointers to members let one body fill both thickness fields. The measurement has no part in
    // these lists, and nothing in them is bold.
    for (auto [field, value] : {std::pair{pfThick, &effreg::TSection::Thick}, std::pair{pfDThick, &effreg::TSection::DThick}}) {
        QStringList items;
        for (const auto& x : e.EffNuclideList)
            if (std::none_of(items.begin(), items.end(), [&](const QString& t) { return ItemNumber(t) == (*x).*value; }))
                items << NumText((*x).*value);
        const QString own = NumText(s.*value);
        Fill(field, items, 0, ContainsNoCase(items, own) ? own : QStringLiteral("0"));
    }

    QStringList mat = names(e.MaterialList);
    QString matText;
    // An item of the list that names the section's material is preferred over the material's own
    // short name, so the text shown matches an entry of the list letter for letter.
    for (const QString& item : mat)
        if (MaterialHasName(s.CommonData.Material, item)) {
            matText = item;
            break;
        }
    if (matText.isEmpty())
        matText = effreg::MaterialIsNamed(s.CommonData.Material)
                      ? s.CommonData.Material.ShortName(
                            FSession.Settings.Language.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0)
                      : NotEssential;
    AppendDatabaseMaterials(mat);
    if (!mat.contains(matText))
        mat.prepend(matText); // the section's own material is always offered
    Fill(pfMaterial, mat, e.ValidMaterial ? int(e.ValidMaterial->size()) : 0, matText);

    // Volumes and densities: -1 is "not essential"; the measurement's value on top when absent.
    for (auto [field, value] : {std::pair{pfVolume, &effreg::TCommonData::Volume},
                                std::pair{pfDensity, &effreg::TCommonData::Density}}) {
        // Because NotEssential reads as -1, sections without a value share one item. Volumes -1,
        // 50 and -1 with a measured 100 become 100, NotEssential, 50.
        QStringList items;
        for (const auto& x : e.EffNuclideList)
            if (std::none_of(items.begin(), items.end(),
                             [&](const QString& t) { return ItemNumber(t) == x->CommonData.*value; }))
                items << EssText(x->CommonData.*value);
        const double measured = m.*value;
        // A measured 0 means nothing was entered. A measured -1 goes to the end of the list here,
        // while a real number goes to the top.
        if (measured != 0 && !PresentEss(items, measured)) {
            if (measured == -1)
                items << NotEssential;
            else
                items.prepend(NumText(measured));
        }
        // Prefers the list's own spelling of the value, so that the text can be found among the
        // items.
        QString text = EssText(s.CommonData.*value);
        for (const QString& t : items)
            if (ItemNumber(t) == s.CommonData.*value) {
                text = t;
                break;
            }
        Fill(field, items, items.size(), text);
    }

    FillPoints(s.POM);
    // Has to follow the Fill calls, since Fill replaces the whole item list. It adds items only,
    // so the texts and bold counts stay as set.
    LoadRecentValues(recent);
    FOkEnabled = true;
}

// Prepares the properties of an entry that is about to be described. A field gets a text
// beforehand only where the calculation leaves a single choice; the others stay empty, and OK
// waits until all are filled. The entry is kept by address, so it must outlive the later Apply.
void TNuclPropLogic::FillEntry(TEffEntry& entry, const TIniFile* recent)
{
    FMode = TPropMode::Entry;
    FEntry = &entry;
    FNuclNum = 0;
    const effreg::TEffEngine& e = FSession.Engine();
    const effreg::TCommonData& m = e.CommonData;
    const auto names = [](const std::optional<QStringList>& list) { return list.value_or(QStringList()); };

    // Detector and geometry: the valid names, the measurement's on top; a single valid name is chosen.
    const auto nameField = [&](TPropField f, const QStringList& valid, const QString& measured) {
        QStringList items = valid;
        if (!measured.isEmpty() && !items.contains(measured))
            items.prepend(measured);
        QString text;
        // With one valid name the list has two items only if the measurement's name was put in
        // front, so the valid one is then second: valid A and measured B give B, A and the text A.
        if (valid.size() == 1)
            text = items.size() == 2 ? items[1] : items[0];
        Fill(f, items, valid.size(), text);
    };
    nameField(pfDetector, names(e.ValidDetector), m.Detector);
    nameField(pfGeometry, names(e.ValidGeometry), m.Geometry);

    QStringList mat = names(e.MaterialList);
    const QStringList validMat = names(e.ValidMaterial);
    AppendDatabaseMaterials(mat);
    Fill(pfMaterial, mat, validMat.size(), validMat.size() == 1 ? validMat[0] : QString());

    // The two-list walk: A every distinct value, V those of sections with a valid line.
    using TGet = std::function<double(const effreg::TSection&)>;
    // Fills both lists in one pass over the sections. While offered is still empty the duplicate
    // test is passed over, so that a value first met in a section without a valid line can still
    // be offered by a later one: 10 without a valid line, then 10 with one, leaves 10 in offered.
    const auto walk = [&](const TGet& get, bool essential, QStringList& all, QStringList& offered) {
        const auto text = [&](double v) { return essential ? EssText(v) : NumText(v); };
        const auto equal = [&](const QString& t, double v) {
            return essential ? (t.compare(NumText(v), Qt::CaseInsensitive) == 0 || (t == NotEssential && v == -1))
                             : ItemNumber(t) == v;
        };
        for (const auto& s : e.EffNuclideList) {
            const double v = get(*s);
            if (!offered.isEmpty() && std::any_of(all.begin(), all.end(), [&](const QString& t) { return equal(t, v); }))
                continue;
            all << text(v);
            if (HasValidLine(*s))
                offered << text(v);
        }
    };
    // The same position rule as for the names: a second item means that the measurement's value
    // stands in front of the only offered one.
    const auto single = [](const QStringList& offered, const QStringList& items) {
        if (offered.size() != 1)
            return QString();
        return items.size() == 2 ? items[1] : items[0];
    };
    {
        QStringList all, offered;
        walk([](const effreg::TSection& s) { return s.CommonData.Distance; }, false, all, offered);
        QStringList items = offered;
        if (m.Distance != 0 && !ContainsNoCase(items, NumText(m.Distance)))
            items.prepend(NumText(m.Distance));
        Fill(pfDistance, items, all.size(), single(offered, items));
    }
    for (auto [field, value] : {std::pair{pfThick, &effreg::TSection::Thick}, std::pair{pfDThick, &effreg::TSection::DThick}}) {
        // No measurement value is put in front of these lists, so the single offered item is
        // simply the first.
        QStringList all, offered;
        walk([value](const effreg::TSection& s) { return s.*value; }, false, all, offered);
        Fill(field, offered, 0, offered.size() == 1 ? offered[0] : QString());
    }
    for (auto [field, value] : {std::pair{pfVolume, &effreg::TCommonData::Volume},
                                std::pair{pfDensity, &effreg::TCommonData::Density}}) {
        QStringList all, offered;
        walk([value](const effreg::TSection& s) { return s.CommonData.*value; }, true, all, offered);
        QStringList items = offered;
        const double measured = m.*value;
        // Unlike in FillSection, a measured -1 is also put in front, because single relies on that
        // order: offered 50 gives NotEssential, 50 and the text 50. Appended instead, NotEssential
        // would be second and be chosen.
        if (measured != 0 && !PresentEss(items, measured))
            items.prepend(EssText(measured));
        Fill(field, items, all.size(), single(offered, items));
    }

    FillPoints(e.EffNuclideList.empty() ? TMeasurementPoint() : e.EffNuclideList.front()->POM);
    // Must come after all the Fill calls, as it judges the texts they set.
    FOkEnabled = AllFilled();
    LoadRecentValues(recent);
}

// Shows the values of a stored entry for reading only. Each list holds just the value itself, OK
// is off, SetText keeps it off and Apply refuses in this mode.
void TNuclPropLogic::FillView(const TEffEntry& entry)
{
    FMode = TPropMode::View;
    FEntry = nullptr;
    const auto one = [this](TPropField f, const QString& text) { Fill(f, {text}, 0, text); };
    one(pfDetector, entry.Detector());
    one(pfGeometry, entry.Geometry());
    // Remains the text when the entry names no material or when the engine cannot load the one it
    // names.
    QString material = NotEssential;
    if (entry.Material() != NotEssential) {
        TMaterial m;
        if (FSession.Engine().LoadMaterial(entry.Material(), m))
            material = m.ShortName(FSession.Settings.Language.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0);
    }
    one(pfMaterial, material);
    one(pfDistance, EssText(entry.Distance()));
    one(pfThick, EssText(entry.Thick()));
    one(pfDThick, EssText(entry.DThick()));
    one(pfVolume, EssText(entry.Volume()));
    one(pfDensity, EssText(entry.Density()));
    FPOMs.Clear();
    FPOMs.Add(entry.POM());
    FPointToSelect = 0;
    FOkEnabled = false;
}

// The remembered values are the key names of the ini section, as SaveRecentValues writes them.
// They join the end of the lists, and those already offered in any letter case are passed over.
// Without an ini file nothing happens.
void TNuclPropLogic::LoadRecentValues(const TIniFile* recent)
{
    if (!recent)
        return;
    for (int i = 0; i < 4; ++i)
        for (const QString& value : recent->ReadSection(RecentSections[i]))
            if (!ContainsNoCase(FFields[RecentFields[i]].Items, value))
                FFields[RecentFields[i]].Items << value;
}

// Stores each text as a key with an empty value, which is why characters with a meaning of their
// own in an ini line rule a text out: an equals sign would split it, a leading semicolon makes a
// comment and a leading bracket a section.
void TNuclPropLogic::SaveRecentValues(TIniFile* recent) const
{
    if (!recent)
        return;
    for (int i = 0; i < 4; ++i) {
        const QString text = FFields[RecentFields[i]].Text.trimmed();
        // A text that cannot be a key of its own is not remembered.
        if (text.isEmpty() || text.contains(u'=') || text.startsWith(u';') || text.startsWith(u'['))
            continue;
        // Values already offered are not written, whether they came from the calculation or from
        // an earlier save.
        if (!ContainsNoCase(FFields[RecentFields[i]].Items, text))
            recent->WriteString(RecentSections[i], text, QString());
    }
}

// A colour belongs to a section alone, so it enables OK only in that mode. It does so without
// looking at the texts; Apply still tests them.
void TNuclPropLogic::SetColor(TColor color)
{
    FColor = color;
    if (FMode == TPropMode::Section)
        FOkEnabled = true;
}

// Judges one text by the rule of its field. A volume of "0" fails while a distance of "0" passes,
// "-5" fails for both and "-1" passes for both; the word NotEssential is accepted for volume and
// density only.
bool TNuclPropLogic::Acceptable(TPropField f, const QString& text)
{
    // A volume or density is positive and a distance or thickness not negative: a volume of -5 ml
    // was stored and turned per-litre activities negative. -1 stays the mark of a value not given.
    const bool positive = f == pfVolume || f == pfDensity;
    double v = 0;
    if (IsNumber(text, v))
        return std::isfinite(v) && (v == -1 || (positive ? v > 0 : v >= 0));
    return positive && text == NotEssential;
}

// Searches the sections before the database, so a material already in the calculation needs no
// query and is returned with the data it has there. Names are matched in either language and any
// letter case. No result covers an unknown name, an absent connection and unreadable rows alike,
// but an unreachable server is thrown to the caller.
std::optional<TMaterial> TNuclPropLogic::FindMaterial(const QString& name) const
{
    const effreg::TEffEngine& e = FSession.Engine();
    for (const auto& s : e.EffNuclideList) {
        const TMaterial& m = s->CommonData.Material;
        if (m.ShortNameRu().compare(name, Qt::CaseInsensitive) == 0 ||
            m.ShortNameEn().compare(name, Qt::CaseInsensitive) == 0)
            return m;
    }
    if (!e.MaterialsConnected())
        return std::nullopt;
    try {
        TMaterial m;
        if (m.LoadFromDB(name, *e.MaterialsDb->matConnection(), e.MaterialsDb->absConnection(), false))
            return m;
    } catch (const EDatabaseUnreachable&) {
        throw; // the server away is told by the command that asked
    } catch (const std::exception&) {
        // A material the database cannot give (its rows unreadable): no material found.
    }
    return std::nullopt;
}

void TNuclPropLogic::SetText(TPropField f, const QString& text)
{
    // Stored before any test, because AllFilled below must see the new text.
    FFields[f].Text = text;
    if (FMode == TPropMode::View) {
        FOkEnabled = false;
        return;
    }
    // In section mode the edited field alone decides OK, since FillSection has already supplied
    // the others; for an entry all texts must be there too.
    const bool entry = FMode == TPropMode::Entry;
    switch (f) {
    case pfDetector:
    case pfGeometry:
        FOkEnabled = !text.isEmpty() && (!entry || AllFilled());
        break;
    case pfMaterial:
        // For an entry the material's density is not looked up or proposed.
        if (entry) {
            FOkEnabled = AllFilled();
            break;
        }
        FOkEnabled = !text.isEmpty();
        if (FOkEnabled && FSession.Engine().MaterialsConnected()) {
            // The material's own density is proposed.
            if (const std::optional<TMaterial> m = FindMaterial(text)) {
                // The density takes the place of NotEssential, but a density already given stays
                // chosen and the proposal only joins the top of its list. A material of density
                // 2.7 thus turns NotEssential into 2.7 and leaves 2.5 as it is.
                const QString density = NumText(m->Density());
                TPropList& d = FFields[pfDensity];
                if (d.Text == NotEssential)
                    d.Text = density;
                else
                    d.Items.prepend(density);
            }
        }
        break;
    default:
        FOkEnabled = Acceptable(f, text) && (!entry || AllFilled());
        break;
    }
}

// Runs in three stages: test the fields, save the recent values, write the target. A refusal comes
// from the first two, so it leaves the section or entry unchanged and names the field to return
// to. Ok is set only after the last assignment.
TPropApply TNuclPropLogic::Apply(const TMeasurementPoint& point, TIniFile* recent)
{
    TPropApply r;
    // Works on the shared r, so a flag set before the call, such as ShowAdvanced, is returned with
    // the message.
    const auto refuse = [&r](TPropField f, const QString& message) {
        r.Field = f;
        r.Message = message;
        return r;
    };
    if (FMode == TPropMode::View)
        return refuse(pfDetector, FSession.Tr(OnlyShownText));
    effreg::TEffEngine& e = FSession.Engine();
    if (FMode == TPropMode::Section && e.EffNuclideList.empty())
        return refuse(pfDetector, FSession.Tr(NoSectionText));
    if (FMode == TPropMode::Entry && !FEntry)
        return refuse(pfDetector, FSession.Tr(NoEntryText));

    // Every field first.
    const TPropField required[] = {pfDetector, pfGeometry, pfMaterial};
    // A section may be left without a material text; an entry may not.
    for (TPropField f : required)
        if (FFields[f].Text.trimmed().isEmpty() && (f != pfMaterial || FMode == TPropMode::Entry))
            return refuse(f, FSession.Tr(EmptyFieldText));
    for (TPropField f : {pfVolume, pfDensity})
        if (!Acceptable(f, FFields[f].Text))
            return refuse(f, FSession.Tr(NotPositiveText).arg(FFields[f].Text));
    // Indexed by field; only the distance and the two thicknesses are filled, by IsNumber in the
    // same test that rejects bad text.
    double numbers[pfCount] = {};
    for (TPropField f : {pfDistance, pfThick, pfDThick})
        if (!Acceptable(f, FFields[f].Text) || !IsNumber(FFields[f].Text, numbers[f]))
            return refuse(f, FSession.Tr(NegativeText).arg(FFields[f].Text));
    const bool noMaterial = FFields[pfMaterial].Text.compare(NotEssential, Qt::CaseInsensitive) == 0;
    // Any thickness other than 0 needs a material, and that includes -1, the mark of a value not
    // given.
    if (numbers[pfThick] != 0 && noMaterial) {
        r.ShowAdvanced = true;
        return refuse(pfThick, FSession.Tr(ThickWithoutMaterialText));
    }
    const auto essential = [this](TPropField f) {
        return FFields[f].Text == NotEssential ? -1.0 : ItemNumber(FFields[f].Text);
    };
    // Both texts have passed Acceptable by now, so a -1 here comes from the word or from a typed
    // -1, not from text that failed to parse.
    const double volume = essential(pfVolume), density = essential(pfDensity);
    const QString detector = FFields[pfDetector].Text, geometry = FFields[pfGeometry].Text;
    std::optional<TMaterial> material;
    // Looked up before anything is saved or written, because an unreachable server leaves this
    // method by an exception.
    if (e.MaterialsConnected() && !noMaterial)
        material = FindMaterial(FFields[pfMaterial].Text);

    try {
        // Done ahead of the assignments, so that a failure to write the ini file still ends as a
        // refusal with the target unchanged.
        SaveRecentValues(recent);
    } catch (const std::exception& ex) {
        return refuse(pfDetector, QString::fromUtf8(ex.what()));
    }

    if (FMode == TPropMode::Entry) {
        TEffEntry& t = *FEntry;
        t.SetDetector(detector);
        t.SetGeometry(geometry);
        // When a name is given but no record was found, or there is no materials database, neither
        // branch runs and the entry keeps its former material.
        if (FFields[pfMaterial].Text == NotEssential)
            t.SetMaterial(NotEssential);
        else if (material)
            t.SetMaterial(material->SaveToString(TLanguage::lnRussian));
        t.SetThick(numbers[pfThick]);
        t.SetDThick(numbers[pfDThick]);
        t.SetDistance(numbers[pfDistance]);
        t.POM() = point;
        t.SetVolume(volume);
        t.SetDensity(density);
    } else {
        effreg::TSection& s = *e.EffNuclideList[FNuclNum];
        s.CommonData.Detector = detector;
        s.CommonData.Geometry = geometry;
        // Without the database the section keeps its material whatever the text says. With it,
        // NotEssential or an unknown name resets the material to an empty one.
        if (e.MaterialsConnected())
            s.CommonData.Material = material.value_or(TMaterial());
        s.POM = point;
        s.CommonData.Volume = volume;
        s.CommonData.Density = density;
        s.CommonData.Distance = numbers[pfDistance];
        s.Thick = numbers[pfThick];
        s.DThick = numbers[pfDThick];
        s.Nuclide.Color = FColor;
        // The colour is also stored under the nuclide's name when the engine has a colour scheme.
        if (e.ColorScheme)
            e.ColorScheme->SetColor(s.Nuclide.NuclName, FColor);
        // Detector and geometry in the section name are replaced and the third part is carried
        // over with whatever ends it: [D1;G1;X] splits into [D1, G1 and X], so new names D2 and G2
        // give [D2;G2;X]. Parts after the third are dropped.
        const QStringList words = s.SectName.split(u';', Qt::SkipEmptyParts);
        s.SectName = u'[' + detector + u';' + geometry + u';' + (words.size() >= 3 ? words[2] : QString());
    }
    r.Ok = true;
    return r;
}

} // namespace dovaz
