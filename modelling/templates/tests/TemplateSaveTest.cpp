// Saving from the editor: every kind becomes an Objects row with its N_Pattern and, for the kinds
// whose parameters the tree cannot give back, a Patterns row; an existing name asks before it is
// replaced under its number; refusals (unknown material, bad slice count, no layers) store
// nothing and say why; an opened object shows what was saved.

#include "TemplateEditor.h"
#include "TemplateTestMaterials.h"

#include <gtest/gtest.h>

using namespace TemplateTest;

namespace {

// Indexed by template kind, so the order must follow the kind numbers. A null entry means that no
// Patterns row is checked for that kind. If the number of kinds grows and no entry is added here,
// the new element is null and its row goes unchecked without a failure.
const char* const PatternTables[TemplateKindCount] = {"Cone",  nullptr, nullptr, "Cistern", nullptr,
                                                      nullptr, nullptr, nullptr, "Corner",  "DoubleTShape",
                                                      nullptr, nullptr, nullptr, nullptr,   "ExpPlate"};

// Real materials on every combo (walls of steel, contents of water), and a layer where needed.
void Prepare(TTemplateEditor& e)
{
    // The material is chosen by the field's name: one containing "Content" gets water, the others
    // steel. A new field for a content material needs that word in its name to be filled with
    // water.
    for (const TFieldSpec& f : e.Fields())
        if (f.Kind == TFieldKind::Material)
            e.SetValue(f.Name, f.Name.contains(QLatin1String("Content")) ? QStringLiteral("Water") : QStringLiteral("Steel"));
    QString message;
    // Layered kinds start without layers, and Save refuses them in that state, so one layer is
    // added here.
    if (e.Layered()) {
        // A fatal assertion needs a function returning void, and it leaves only this helper: the
        // calling test carries on.
        ASSERT_TRUE(e.AddLayer(QStringLiteral("Lead layer"), QStringLiteral("Lead"), 2, message))
            << message.toStdString();
    }
}

// Stands in for the user's answer in saves that should not ask. A question fails the test, and the
// answer false makes sure that nothing is replaced.
bool Never(const QString&)
{
    ADD_FAILURE() << "no question expected";
    return false;
}

} // namespace

// All kinds are saved one after another into the same databases under their default names. These
// are the kind captions, which differ, so no save may ask about replacing.
TEST(TemplateSave, EveryKindStoresItsObjectAndItsTemplateRow)
{
    TDatabases db;
    for (int kind = 0; kind < TemplateKindCount; ++kind) {
        std::unique_ptr<TTemplateEditor> e = TTemplateEditor::Create(kind, db.Catalogue, TEditorLanguage::English);
        Prepare(*e);
        const TSaveOutcome out = e->Save(db.Data, Never);
        ASSERT_EQ(out.Status, TSaveOutcome::Saved) << "kind " << kind << ": " << out.Message.toStdString();
        EXPECT_EQ(out.Message, QStringLiteral("Object %1 was saved to database.").arg(KindCaption(kind, TEditorLanguage::English)));
        EXPECT_EQ(e->SavedObjectNumber(), out.ObjectNumber);
        // Kinds count from 0 and N_Pattern from 1, so the cone, kind 0, is stored as 1.
        EXPECT_EQ(db.Count(QStringLiteral("SELECT N_Pattern FROM Objects WHERE N_Object = ?"), {out.ObjectNumber}), kind + 1);
        EXPECT_GT(db.Count(QStringLiteral("SELECT COUNT(*) FROM Sample")), 0);
        if (PatternTables[kind]) {
            // The table name is put into the text because SQL parameters can stand for values
            // only; the object number is bound as usual.
            EXPECT_EQ(db.Patterns
                          .Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Object_N = ?").arg(QLatin1String(PatternTables[kind])),
                                  {out.ObjectNumber})
                          .toInt(),
                      1)
                << "kind " << kind;
        }
    }
    // One row per kind remains, which shows that no save overwrote an earlier object.
    EXPECT_EQ(db.Count(QStringLiteral("SELECT COUNT(*) FROM Objects")), TemplateKindCount);
}

// One editor saves three times under the same name: at first without a question, then declined,
// then accepted with a changed height.
TEST(TemplateSave, AnExistingNameAsksAndReplacesUnderItsNumber)
{
    TDatabases db;
    std::unique_ptr<TTemplateEditor> e = TTemplateEditor::Create(tkCone, db.Catalogue, TEditorLanguage::Russian);
    // The editor is Russian here, yet the helper's English material names are accepted, as the
    // successful save below shows.
    Prepare(*e);
    const TSaveOutcome first = e->Save(db.Data, Never);
    ASSERT_EQ(first.Status, TSaveOutcome::Saved) << first.Message.toStdString();
    EXPECT_EQ(first.Message, "Объект Конус записан в базу данных.");

    QString asked;
    // The question is captured before the refusal, so its wording can be checked as well as the
    // outcome.
    const TSaveOutcome declined = e->Save(db.Data, [&](const QString& q) { asked = q; return false; });
    EXPECT_EQ(declined.Status, TSaveOutcome::Declined);
    EXPECT_EQ(asked, "Объект с заданным именем уже существует. Переписать Конус ?");

    // The height is changed from its default of 70 so that the stored value tells the new row from
    // the old one.
    e->SetValue(QStringLiteral("edtHeight"), 40);
    e->Leave(QStringLiteral("edtHeight"));
    const TSaveOutcome replaced = e->Save(db.Data, [](const QString&) { return true; });
    ASSERT_EQ(replaced.Status, TSaveOutcome::Saved) << replaced.Message.toStdString();
    // A replacement succeeds with an empty message, unlike a first save, so success has to be read
    // from the status and not from the text.
    EXPECT_TRUE(replaced.Message.isEmpty());
    EXPECT_EQ(replaced.ObjectNumber, first.ObjectNumber);
    EXPECT_EQ(db.Count(QStringLiteral("SELECT COUNT(*) FROM Objects")), 1);
    EXPECT_DOUBLE_EQ(db.Patterns.Scalar(QStringLiteral("SELECT Height FROM Cone")).toDouble(), 40);
    // The old Patterns row must be gone and not merely joined by a second one. With a single row,
    // the query for the height above needs no condition either.
    EXPECT_EQ(db.Patterns.Scalar(QStringLiteral("SELECT COUNT(*) FROM Cone")).toInt(), 1);
}

// Each case starts from a page that could be saved, spoils one thing and expects a failure whose
// message contains the given word, in upper or lower case.
TEST(TemplateSave, RefusalsStoreNothingAndSayWhy)
{
    struct TCase
    {
        int Kind;
        std::function<void(TTemplateEditor&)> Spoil;
        const char* Says;
    };
    // The slice count is refused both when it is not a number and when it is too small, 1 for the
    // cone and 0 for the cistern. The round plate loses the only layer it was given, and a name
    // made of spaces counts as no name.
    const TCase cases[] = {
        {tkSimpleCylinder, [](TTemplateEditor& e) { e.SetValue(QStringLiteral("cbbSCBarrel"), QStringLiteral("Kryptonite")); },
         "Kryptonite"},
        {tkCone, [](TTemplateEditor& e) { e.SetSliceCountText(QStringLiteral("ten")); }, "ten"},
        {tkCone, [](TTemplateEditor& e) { e.SetSliceCountText(QStringLiteral("1")); }, "Cone"},
        {tkPartlyFilledCistern, [](TTemplateEditor& e) { e.SetSliceCountText(QStringLiteral("0")); }, "Cistern"},
        {tkRoundPlate, [](TTemplateEditor& e) { e.DeleteLayer(0); }, "layer"},
        {tkSphere, [](TTemplateEditor& e) { e.SetObjectName(QStringLiteral("  ")); }, "name"},
    };
    for (const TCase& c : cases) {
        // New databases for each case, so the zero counts at the end speak for this refusal alone.
        TDatabases db;
        std::unique_ptr<TTemplateEditor> e = TTemplateEditor::Create(c.Kind, db.Catalogue, TEditorLanguage::English);
        Prepare(*e);
        // Spoiling has to come after the preparation, which would otherwise overwrite the unknown
        // material and which adds the layer that one case deletes.
        c.Spoil(*e);
        const TSaveOutcome out = e->Save(db.Data, Never);
        EXPECT_EQ(out.Status, TSaveOutcome::Failed) << "kind " << c.Kind;
        EXPECT_TRUE(out.Message.contains(QLatin1String(c.Says), Qt::CaseInsensitive))
            << "kind " << c.Kind << ": " << out.Message.toStdString();
        EXPECT_EQ(db.Count(QStringLiteral("SELECT COUNT(*) FROM Objects")), 0);
        // Samples are counted too, because a refused save must not leave a sample behind without
        // its object.
        EXPECT_EQ(db.Count(QStringLiteral("SELECT COUNT(*) FROM Sample")), 0);
    }
}

TEST(TemplateSave, LayersAreRefusedWhenTooThickAndKeepAZeroThickness)
{
    TDatabases db;
    std::unique_ptr<TTemplateEditor> e = TTemplateEditor::Create(tkComplexBox, db.Catalogue, TEditorLanguage::English);
    QString message;
    // Smallest side 20: a layer of 10 fits, a further 0.5 does not.
    ASSERT_TRUE(e->AddLayer(QStringLiteral("Thick"), QStringLiteral("Lead"), 10, message)) << message.toStdString();
    // A layer lies on both sides of the box and so counts twice. Thickness 10 uses 2 x 10 = 20,
    // exactly the smallest side, and is still accepted; a further 0.5 would need 21.
    EXPECT_FALSE(e->AddLayer(QStringLiteral("More"), QStringLiteral("Lead"), 0.5, message));
    EXPECT_EQ(message, "The layer was not added, because the thickness is too big");
    EXPECT_EQ(e->LayerRows().size(), 1u);
    // Even a layer of 0.1 no longer fits, yet the message must name the unknown material.
    EXPECT_FALSE(e->AddLayer(QStringLiteral("Odd"), QStringLiteral("Kryptonite"), 0.1, message));
    EXPECT_TRUE(message.contains(QLatin1String("Kryptonite")));

    // A layer of thickness 0 can be edited like any other.
    std::unique_ptr<TTemplateEditor> plate = TTemplateEditor::Create(tkRectPlate, db.Catalogue, TEditorLanguage::English);
    ASSERT_TRUE(plate->AddLayer(QStringLiteral("Film"), QStringLiteral("Water"), 0, message));
    ASSERT_TRUE(plate->EditLayer(0, QStringLiteral("Film"), QStringLiteral("Lead"), 1.5, message)) << message.toStdString();
    QString name, material;
    // Starts at a value that no layer has, so a thickness left unwritten cannot pass the check
    // below.
    double thickness = -1;
    ASSERT_TRUE(plate->LayerValues(0, name, material, thickness));
    EXPECT_EQ(material, "Lead");
    EXPECT_DOUBLE_EQ(thickness, 1.5);
    const std::vector<TLayerRow> rows = plate->LayerRows();
    ASSERT_EQ(rows.size(), 1u);
    // The row holds display text with two decimals, while the total thickness is read back as a
    // number from its own field.
    EXPECT_EQ(rows[0].Thickness, "1.50");
    EXPECT_EQ(rows[0].Material, "Lead");
    EXPECT_DOUBLE_EQ(plate->Number(QStringLiteral("edtRPThicknessAll")), 1.5);
    plate->DeleteLayer(0);
    EXPECT_TRUE(plate->LayerRows().empty());
}

// The source may move from the centre only as far as the layers allow, and a position beyond that
// is pulled back to the limit.
TEST(TemplateSave, CompositeBoxSourceStaysInsideItsLayers)
{
    TDatabases db;
    std::unique_ptr<TTemplateEditor> e = TTemplateEditor::Create(tkComplexBox, db.Catalogue, TEditorLanguage::English);
    QString message;
    ASSERT_TRUE(e->AddLayer(QStringLiteral("Wall"), QStringLiteral("Steel"), 2, message));
    // Each limit is half the side less the wall of 2: 70 / 2 - 2 = 33, 20 / 2 - 2 = 8 and 50 / 2 -
    // 2 = 23.
    EXPECT_EQ(e->SourceLimits(), (std::vector<int>{33, 8, 23}));
    e->SetValue(QStringLiteral("edtCmplxBX"), 40);
    e->Leave(QStringLiteral("edtCmplxBX"));
    EXPECT_EQ(e->Number(QStringLiteral("edtCmplxBX")), 33);
    // The cast relies on the editor having been created for this kind. The template itself must
    // hold the corrected value, not just the field on the page.
    EXPECT_EQ(static_cast<TComplexBox&>(e->Template()).SourceX, 33);
}

// Saves an object, opens it in a second editor and compares fields, scene and layers, so that
// nothing can be carried over from the first editor.
TEST(TemplateSave, AnOpenedObjectShowsWhatWasSaved)
{
    TDatabases db;
    for (int kind : {tkSimpleCylinder, tkPartlyFilledCistern, tkTestTube, tkSimpleBox, tkComplexCylinder, tkExpPlate}) {
        std::unique_ptr<TTemplateEditor> e = TTemplateEditor::Create(kind, db.Catalogue, TEditorLanguage::English);
        Prepare(*e);
        // A name of its own for each kind keeps the saves in the shared databases from asking
        // about replacement.
        e->SetObjectName(QStringLiteral("Object %1").arg(kind));
        const TSaveOutcome out = e->Save(db.Data, Never);
        ASSERT_EQ(out.Status, TSaveOutcome::Saved) << out.Message.toStdString();

        std::unique_ptr<TTemplateEditor> opened = TTemplateEditor::Create(kind, db.Catalogue, TEditorLanguage::English);
        ASSERT_TRUE(opened->Open(db.Data, out.ObjectNumber));
        EXPECT_EQ(opened->ObjectName(), e->ObjectName());
        for (const TFieldSpec& f : e->Fields()) {
            if (f.Kind == TFieldKind::Option || f.Kind == TFieldKind::Amount || f.Kind == TFieldKind::Check)
                continue; // an opened vessel shows its content in one unit
            // Numeric fields are compared with a tolerance, since they have passed through the
            // database and perhaps through sums and differences of sizes. The remaining kinds of
            // field are compared as text.
            if (f.Kind == TFieldKind::Length || f.Kind == TFieldKind::Diameter || f.Kind == TFieldKind::Display ||
                f.Kind == TFieldKind::Density || f.Kind == TFieldKind::Ratio || f.Kind == TFieldKind::Whole)
                EXPECT_NEAR(opened->Number(f.Name), e->Number(f.Name), 1e-6) << "kind " << kind << " " << f.Name.toStdString();
            else
                EXPECT_EQ(opened->Text(f.Name), e->Text(f.Name)) << "kind " << kind << " " << f.Name.toStdString();
        }
        // An opened cistern shows its fill as a height of two decimals: the liquid's outline may
        // differ in the last digits, the tank does not.
        const int compared = kind == tkPartlyFilledCistern ? 2 : e->Preview().Count();
        // Only the leading objects are compared for the cistern, its tank and air; for the other
        // kinds the count takes in the whole scene.
        EXPECT_EQ(opened->Preview().Describe().mid(0, compared).join('\n').toStdString(),
                  e->Preview().Describe().mid(0, compared).join('\n').toStdString())
            << "kind " << kind;
        EXPECT_EQ(opened->LayerRows().size(), e->LayerRows().size());
        // At most six objects exist here, so number 9999 is missing and opening it must return
        // false.
        EXPECT_FALSE(opened->Open(db.Data, 9999));
    }
}

// Every kind shows an opened object's dimensions in their own fields. Each dimension is first given
// a value of its own: the defaults repeat values (a cone's walls are equally thick), which would
// hide two dimensions shown in each other's place.
TEST(TemplateSave, EveryKindShowsTheSavedDimensionsEachInItsOwnField)
{
    TDatabases db;
    for (int kind = 0; kind < TemplateKindCount; ++kind) {
        std::unique_ptr<TTemplateEditor> e = TTemplateEditor::Create(kind, db.Catalogue, TEditorLanguage::English);
        Prepare(*e);
        int n = 0;
        for (const TFieldSpec& f : e->Fields())
            if ((f.Kind == TFieldKind::Length || f.Kind == TFieldKind::Diameter) && e->Visible(f.Name) && e->Enabled(f.Name)) {
                // The factor grows with each field: two sizes of 10 become 10.01 and 10.02, a gap
                // far above the tolerance of 1e-6. The current value is read just before the
                // change, because leaving an earlier field may have corrected this one.
                e->SetValue(f.Name, e->Number(f.Name) * (1 + 0.001 * ++n));
                e->Leave(f.Name);
            }
        e->SetObjectName(QStringLiteral("Dimensions %1").arg(kind));
        const TSaveOutcome out = e->Save(db.Data, Never);
        ASSERT_EQ(out.Status, TSaveOutcome::Saved) << "kind " << kind << ": " << out.Message.toStdString();
        std::unique_ptr<TTemplateEditor> opened = TTemplateEditor::Create(kind, db.Catalogue, TEditorLanguage::English);
        ASSERT_TRUE(opened->Open(db.Data, out.ObjectNumber));
        for (const TFieldSpec& f : e->Fields()) {
            if ((f.Kind == TFieldKind::Length || f.Kind == TFieldKind::Diameter) && e->Visible(f.Name) && e->Enabled(f.Name)) {
                // The expected value is read from the saved page and not remembered from the
                // typing, so a correction made on leaving a field does not count as a difference.
                EXPECT_NEAR(opened->Number(f.Name), e->Number(f.Name), 1e-6) << "kind " << kind << " " << f.Name.toStdString();
            }
        }
    }
}

TEST(TemplateSave, ANameWhoseNumberCannotBeFoundIsReportedNotSkipped)
{
    TDatabases db;
    // A row made outside the programs: the name is listed, its number is not a usable one.
    db.Objects.Execute(QStringLiteral("INSERT INTO Objects (N_Object, Name, N_Sample, N_Pattern) VALUES (0, 'Sphere', NULL, 8)"));
    std::unique_ptr<TTemplateEditor> e = TTemplateEditor::Create(tkSphere, db.Catalogue, TEditorLanguage::English);
    Prepare(*e);
    // The planted row bears the sphere's default name. The save must fail without asking, since
    // there is no usable number under which to replace the object.
    const TSaveOutcome out = e->Save(db.Data, Never);
    EXPECT_EQ(out.Status, TSaveOutcome::Failed);
    EXPECT_TRUE(out.Message.contains(QLatin1String("nothing was saved"))) << out.Message.toStdString();
    // The one object left is the planted row, so the failed save neither added an object nor
    // removed that one.
    EXPECT_EQ(db.Count(QStringLiteral("SELECT COUNT(*) FROM Objects")), 1);
    EXPECT_EQ(db.Count(QStringLiteral("SELECT COUNT(*) FROM Sample")), 0);
}
