// The container editor's logic over the fixture Containers database: the nested-cylinder object of
// each fixture container, the result files, the Objects row, cont.ini kept apart from other
// programs' keys, the start sequence, the repeat file, wall edits and the energy list.

#include "ContainerEditorSession.h"
#include "ContainerResults.h"
#include "ContainerScene.h"
#include "ContainerTexts.h"
#include "ContainersFixture.h"
#include "IsoObjectsDataModule.h"

#include "IniFile.h"
#include "MessageBox.h"

#include <QLocale>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// One expected cylinder: P1 is its height and P2 its radius in cm, Material its material's number.
// A node's place in the list gives its level in the chain.
struct TNode
{
    int Depth;
    const char* Name;
    double P1, P2, R, Phi, Z;
    int Material;
};

// Walks the samples and the expected list side by side, replacing sample by its child at each
// step. The chain must end exactly where the list does. A failed ASSERT leaves only this helper,
// so the calling test goes on after it.
void ExpectChain(const TSample* sample, const std::vector<TNode>& expected, int container)
{
    for (const TNode& node : expected) {
        ASSERT_NE(sample, nullptr) << container << " ends before " << node.Name;
        // Adds the container and the wall to the message of a check that fails in this turn of the
        // loop.
        SCOPED_TRACE(QStringLiteral("container %1, %2")
                         .arg(container)
                         .arg(QString::fromUtf8(node.Name))
                         .toStdString());
        EXPECT_EQ(sample->Name, QString::fromUtf8(node.Name));
        EXPECT_EQ(sample->N_Form, sfCylinder);
        EXPECT_NEAR(sample->P1, node.P1, 1e-6);
        EXPECT_NEAR(sample->P2, node.P2, 1e-6);
        EXPECT_EQ(sample->P3, 1.0);
        EXPECT_NEAR(sample->R, node.R, 1e-6);
        EXPECT_NEAR(sample->Phi, node.Phi, 1e-6);
        // A tolerance is needed because the builder passes the height to MoveBy as a float: 0.05,
        // the cavity of container 64, need not come back as the same double.
        EXPECT_NEAR(sample->Z, node.Z, 1e-6);
        EXPECT_EQ(sample->Material.Number(), node.Material);
        // The sample holds the number a second time beside its material, and SetWall must keep the
        // two equal.
        EXPECT_EQ(sample->N_Matter, node.Material);
        // A level with two or more samples inside counts as the end of the chain, so a branching
        // tree fails at the next expected wall.
        sample = sample->Samples.Count() == 1 ? sample->Samples.GetItem(0) : nullptr;
        // Between two expected walls a null is a failure; after the last one it is the wanted end,
        // which the check behind the loop confirms.
        if (&node != &expected.back()) {
            ASSERT_NE(sample, nullptr);
        }
    }
    EXPECT_EQ(sample, nullptr) << "container " << container << " has more samples than expected";
}

// Each fixture container as the chain of cylinders it becomes: the outermost wall the root, each
// inner wall inside the one before, the cavity last.
TEST(ContainerObject, FixtureContainersBecomeNestedCylinders)
{
    // Declared before the session, so it is destroyed after it and its files outlast the session
    // that works on them.
    TContainersFixture f;
    const struct
    {
        int Container;
        // Heights follow from the wall widths: in 177 the polyethylene is 16 - 0.1 = 15.9 high and
        // stays at 0, since half of 0.1 does not exceed HD 2, and the cavity is centred at 12/2 +
        // 2 - 16/2 = 0. Container 64 has its cavity at 10.5/2 + 0.3 - 11/2 = 0.05.
        std::vector<TNode> Chain;
    } cases[] = {
        // H 16, HD 2, HP 12; walls water 5, polyethylene 0.5, steel 0.1.
        {177,
         {{0, "Steel", 16, 5.6, 0, 0, 0, 10},
          {1, "Polyethylene", 15.9, 5.5, 0, kPi / 2, 0, 13},
          {2, "Water", 12, 5, 0, kPi / 2, 0, 1}}},
        // H 20, HD 0.5, HP 10; a 2 cm lead shell: half of it exceeds HD, so the plexiglas wall
        // (height 18) stands on the lead bottom at z = 18/2 + 0.5 - 10.
        {178,
         {{0, "Lead", 20, 6.5, 0, 0, 0, 6},
          {1, "Plexiglas", 18, 4.5, 0, kPi / 2, -0.5, 14},
          {2, "Water", 10, 4, 0, kPi / 2, -4.5, 1}}},
        // Two walls: the cavity is the only child, centred at HP/2 + HD - H/2.
        {64, {{0, "Polyethylene", 11, 4.3, 0, 0, 0, 13}, {1, "Water", 10.5, 4, 0, kPi / 2, 0.05, 1}}},
        // One wall: the root alone.
        {65, {{0, "Water", 8, 3, 0, 0, 0, 1}}},
    };
    TContainerEditorSession session(f.Options());
    QString error;
    ASSERT_TRUE(session.Start(error)) << error.toStdString();
    for (const auto& c : cases) {
        // Containers 177 and 178 belong to kit 1, 64 and 65 to kit 3, so the matching kit is
        // selected before the container.
        session.SelectKit(c.Container >= 177 ? 1 : 3);
        session.ChooseContainer(c.Container);
        // Must be an ASSERT, because the next line dereferences Root.
        ASSERT_NE(session.Object().Root, nullptr) << c.Container;
        ExpectChain(session.Object().Root.get(), c.Chain, c.Container);
    }
    // Neither the start nor the four choices may leave a warning behind.
    EXPECT_TRUE(session.TakeWarnings().isEmpty());
}

// The preview: one cylinder per wall under the group, standing along the vertical at its sample's
// height, translucent walls round an opaque cavity in the materials' colours.
TEST(ContainerObject, PreviewDescribesTheCylindersAlongTheVertical)
{
    // No cont.ini is written, so the session starts with container 177, the one described first
    // below.
    TContainersFixture f;
    TContainerEditorSession session(f.Options());
    QString error;
    ASSERT_TRUE(session.Start(error)) << error.toStdString();
    // Comparing the joined description checks names, sizes, places and colours in one go. Colour
    // parts are bytes divided by 255, so 0.501961 stands for 128. The cavity alone has opacity 1.
    EXPECT_EQ(session.Scene().Describe().join(QLatin1Char('\n')).toStdString(),
              (QStringList{
                   "\"Container\" Group at (0, 0, 0)",
                   "\"Steel\" Cylinder r 5.6 h 16 slices 32 at (0, 0, 0) rgba(0.627451, 0.627451, 0.666667, "
                   "0.5) in 0",
                   "\"Polyethylene\" Cylinder r 5.5 h 15.9 slices 32 at (0, 0, 0) rgba(0.647059, 0.835294, "
                   "0.25098, 0.5) in 0",
                   "\"Water\" Cylinder r 5 h 12 slices 32 at (0, 0, 0) rgba(0.25098, 0.501961, 1, 1) in 0",
               })
                  .join(QLatin1Char('\n'))
                  .toStdString());
    // The thick-bottomed container: the shifted wall and the cavity move up and down the axis.
    session.ChooseContainer(178);
    const QStringList lines = session.Scene().Describe();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[2].contains(QStringLiteral(" at (0, 0, -0.5) "))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral(" at (0, 0, -4.5) "))) << lines[3].toStdString();
    // One wall: the root alone, translucent like every wall.
    session.SelectKit(3);
    session.ChooseContainer(65);
    EXPECT_EQ(session.Scene().Describe(),
              (QStringList{
                  "\"Container\" Group at (0, 0, 0)",
                  "\"Water\" Cylinder r 3 h 8 slices 32 at (0, 0, 0) rgba(0.25098, 0.501961, 1, 0.5) in 0"}));
    // Values that make no object show nothing.
    session.SetEditing(true);
    session.SetWallWidth(1, QStringLiteral("-1"));
    // Without a root ContainerScene returns before it adds the group, so the count is 0 and not 1.
    EXPECT_EQ(session.Scene().Count(), 0);
    // Only the third byte is set, and it belongs to blue: 255 / 255 = 1.
    EXPECT_EQ(ColorFromRef(0x00FF0000, 1).B, 1.0);
}

TEST(ContainerObject, ValuesThatMakeNoObjectAreRefused)
{
    // A valid container from which each case departs. Its wall 2 takes 0.5 off a height of 10, and
    // R is set to the sum of the widths, 3 + 0.5.
    TContParams p;
    p.H = 10, p.HP = 8, p.HD = 1, p.Count = 2;
    p.Wall(1).Width = 3, p.Wall(2).Width = 0.5;
    p.R = 3.5, p.DDet = 10, p.HDet = 5;
    // Shows that the starting values have no object problem, so one found below comes from the
    // case's own change.
    EXPECT_EQ(ObjectProblem(p), TContainerProblem::None);
    const struct
    {
        const char* What;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*Change)(TContParams&);
        // A wall 10 thick in a container 10 tall is refused at equality. A source at 9 is above
        // the cavity height of 8 but leaves the detector limit at 10 + (10 - 1 - 9) x 10 / 3.5 =
        // 10, still above HDet 5, so only OutOfCavity remains.
        TContainerProblem Problem;
    } cases[] = {
        {"no walls", [](TContParams& q) { q.Count = 0; }, TContainerProblem::NoWalls},
        {"ten walls", [](TContParams& q) { q.Count = 10; }, TContainerProblem::NoWalls},
        {"zero width", [](TContParams& q) { q.Wall(2).Width = 0; }, TContainerProblem::BadWidth},
        {"negative width", [](TContParams& q) { q.Wall(1).Width = -1; }, TContainerProblem::BadWidth},
        {"NaN width", [](TContParams& q) { q.Wall(1).Width = std::nan(""); }, TContainerProblem::BadWidth},
        {"no height", [](TContParams& q) { q.H = 0; }, TContainerProblem::BadDimensions},
        {"walls as tall as the container", [](TContParams& q) { q.Wall(2).Width = 10; },
         TContainerProblem::BadDimensions},
        {"source above the cavity", [](TContParams& q) { q.HI = 9; }, TContainerProblem::OutOfCavity},
        {"source below the cavity", [](TContParams& q) { q.HI = -1; }, TContainerProblem::OutOfCavity},
        // 10 + (10 - 1 - 0) x 10 / 3.5 = 35.7 < 40
        {"detector above the top edge's line", [](TContParams& q) { q.HDet = 40; },
         TContainerProblem::DetectorTooHigh},
        {"both placement faults: the detector's wins", [](TContParams& q) { q.HI = 9, q.HDet = 400; },
         TContainerProblem::DetectorTooHigh},
    };
    for (const auto& c : cases) {
        // A fresh copy per case keeps one change from reaching the next.
        TContParams q = p;
        c.Change(q);
        EXPECT_EQ(Validate(q), c.Problem) << c.What;
        // The builder throws for object problems only. Cases with a misplaced source or detector
        // get past its check, so they are not expected to throw.
        if (ObjectProblem(q) != TContainerProblem::None) {
            // An empty material list will do, since the dimensions are checked before a material
            // is looked up.
            EXPECT_THROW(BuildContainerObject(q, TMaterialList()), EContainerError) << c.What;
        }
        // No case expects None, so each must have a message.
        EXPECT_FALSE(ProblemText(c.Problem, true).isEmpty());
    }
}

// The must-hold of the editor: a fixture container accepted writes result2.txt as expected, a
// result.txt of real values only, and creates the Objects row of its nested cylinders.
TEST(ContainerEditor, AcceptWritesResultsAndStoresTheObject)
{
    TContainersFixture f;
    // Must be written before Start, which reads it. The values give an angle other than 0: the
    // height difference is 10 - 2 - 3 = 5 and the distance 100 + 5.6 = 105.6, hence the 0.0473 in
    // result2.txt.
    f.WriteWorkText(QStringLiteral("cont.ini"),
                    QStringLiteral("[ContConfig]\r\nNCont=177\r\nHDet=10\r\nDDet=100\r\nHI=3\r\n"));
    TContainerEditorSession session(f.Options());
    QString error;
    ASSERT_TRUE(session.Start(error)) << error.toStdString();
    EXPECT_EQ(session.ContainerNumber(), 177);

    TMessageRecorder answers;
    // The answer is queued before Accept asks. One Yes is enough, as the message count below
    // confirms that there is one question.
    answers.Answer(mbYes);
    ASSERT_EQ(session.Accept(error), TContainerEditorSession::TAcceptResult::Stored) << error.toStdString();
    ASSERT_EQ(answers.Messages().size(), 1u);
    // The caption is "Save" while no object of this name is stored yet; the second Accept below
    // gets "Rewrite" instead.
    EXPECT_EQ(answers.Messages()[0].Caption, QStringLiteral("Save"));
    EXPECT_EQ(answers.Messages()[0].Text, QStringLiteral("UKT-PM 1 l"));

    // The walls are listed from the cavity outward, the reverse of the sample chain, and the
    // radius is the sum of their widths, 5 + 0.5 + 0.1. The angle is compared digit by digit, so a
    // change in how numbers are formatted fails here too.
    EXPECT_EQ(f.WorkText(QStringLiteral("result2.txt")).toStdString(),
              QStringLiteral("Ммаркакомплекта=UKT-PM 1 l\r\n"
                             "Ммаркаконтейнера=UKT-PM (container in package)\r\n"
                             "Nидентификаторконтейнера=177\r\n"
                             "Nуровень1=1\r\n"
                             "Nуровень2=1\r\n"
                             "Nуровень11=1\r\n"
                             "Nуровень21=1\r\n"
                             "Hконтейнера=16\r\n"
                             "Rконтейнера=5.6\r\n"
                             "Nстенок=3\r\n"
                             "Water=5\r\n"
                             "Polyethylene=0.5\r\n"
                             "Steel=0.1\r\n"
                             "Hдетектора=10\r\n"
                             "Aугол=0.0473131491757394\r\n"
                             "Hнаддномполости=3\r\n"
                             "Hполости=12\r\n"
                             "Hднаполости=2\r\n")
                  .toStdString());
    // Energies only, highest first: nothing computes attenuations for them.
    EXPECT_EQ(f.WorkText(QStringLiteral("result.txt")),
              QStringLiteral("1.332\r\n0.662\r\n0.122\r\n0.060\r\n"));

    // A connection of the test's own reads what reached the database, not what the session holds
    // in memory.
    TDbConnection objects = f.OpenObjects();
    QSqlQuery row = objects.Query(QStringLiteral("SELECT N_Object, Name, N_Sample, N_Pattern FROM Objects"));
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(1).toString(), QStringLiteral("UKT-PM 1 l"));
    EXPECT_TRUE(row.value(3).isNull()) << "a container is no template object";
    // Kept for the end of the test, where a second Accept must leave the same number in place.
    const int nObject = row.value(0).toInt();
    const int root = row.value(2).toInt();
    // Exactly one row: a second would mean that the walls were stored as objects of their own.
    EXPECT_FALSE(row.next());
    // Sorting by sample number makes the order predictable; the expected list shows that the
    // outermost wall has the lowest number.
    QSqlQuery samples = objects.Query(
        QStringLiteral("SELECT s.Name_Sample, s.N_Matter, p.SampleParam1, p.SampleParam2 FROM Sample s JOIN "
                       "SampleParameters p ON p.N_Sample = s.N_Sample ORDER BY s.N_Sample"));
    QStringList stored;
    while (samples.next())
        stored << QStringLiteral("%1 %2 %3 %4")
                      .arg(samples.value(0).toString())
                      .arg(samples.value(1).toInt())
                      .arg(samples.value(2).toDouble())
                      .arg(samples.value(3).toDouble());
    // Each entry reads name, material number, height, radius.
    EXPECT_EQ(stored, (QStringList{"Steel 10 16 5.6", "Polyethylene 13 15.9 5.5", "Water 1 12 5"}));
    // Read back as the generators read it: the same chain with its positions and materials.
    {
        // Declared before data, which receives its address, so the connection is destroyed after
        // the reader.
        TDbConnection materials = f.OpenMaterials();
        TIsoObjectsData data(objects, &materials);
        TSample loaded;
        // The root's number is enough to load the whole chain; an ASSERT, since comparing a tree
        // that failed to load would tell nothing.
        ASSERT_TRUE(data.LoadSampleTree(loaded, root));
        ExpectChain(&loaded,
                    {{0, "Steel", 16, 5.6, 0, 0, 0, 10},
                     {1, "Polyethylene", 15.9, 5.5, 0, kPi / 2, 0, 13},
                     {2, "Water", 12, 5, 0, kPi / 2, 0, 1}},
                    177);
    }

    // Accepted again: the object of that name is overwritten in place, after a "Rewrite" question.
    answers.Clear();
    answers.Answer(mbYes);
    // Nothing was edited in between, so the rows must come out as before.
    ASSERT_EQ(session.Accept(error), TContainerEditorSession::TAcceptResult::Stored) << error.toStdString();
    EXPECT_EQ(answers.Messages().at(0).Caption, QStringLiteral("Rewrite"));
    // Together these counts show a replacement: still one object with its old number, and three
    // samples rather than the six that adding a second chain would leave.
    EXPECT_EQ(objects.Scalar(QStringLiteral("SELECT COUNT(*) FROM Objects")).toInt(), 1);
    EXPECT_EQ(objects.Scalar(QStringLiteral("SELECT N_Object FROM Objects")).toInt(), nObject);
    EXPECT_EQ(objects.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sample")).toInt(), 3);
}

TEST(ContainerEditor, DeclinedOrFailedAcceptStoresNothing)
{
    TContainersFixture f;
    // The argument false selects Russian, which is why the caption and the container's name below
    // are Russian.
    TContainerEditorSession session(f.Options(false));
    QString error;
    ASSERT_TRUE(session.Start(error)) << error.toStdString();
    {
        // The inner block ends this recorder before the next one is created.
        TMessageRecorder answers; // unscripted: No
        EXPECT_EQ(session.Accept(error), TContainerEditorSession::TAcceptResult::Declined);
        EXPECT_EQ(answers.Messages().at(0).Caption, QStringLiteral("Сохранить"));
        // The result file is written even though the answer is No; the answer decides only about
        // the stored object.
        EXPECT_TRUE(f.WorkText(QStringLiteral("result2.txt"))
                        .startsWith(QStringLiteral("Ммаркакомплекта=УКТ-РМ 1 л\r\n")));
    }
    EXPECT_EQ(f.OpenObjects().Scalar(QStringLiteral("SELECT COUNT(*) FROM Objects")).toInt(), 0);

    // A wall made 0 thick makes no object: accepting says why and writes nothing.
    session.SetEditing(true);
    // Zero is a number, so unlike a text such as "abc" it is taken over, and the object is dropped
    // because of it.
    EXPECT_EQ(session.SetWallWidth(2, QStringLiteral("0")), TContainerProblem::BadWidth);
    EXPECT_EQ(session.Object().Root, nullptr);
    // The earlier Accept left a text here, so an unchanged file shows that the failed one did not
    // write.
    const QString before = f.WorkText(QStringLiteral("result2.txt"));
    TMessageRecorder answers;
    // With Yes at hand, a refusal cannot be put down to a missing answer. The empty message list
    // below shows that Accept fails before it asks.
    answers.Answer(mbYes);
    EXPECT_EQ(session.Accept(error), TContainerEditorSession::TAcceptResult::Failed);
    EXPECT_EQ(error, ProblemText(TContainerProblem::BadWidth, false));
    EXPECT_TRUE(answers.Messages().empty());
    EXPECT_EQ(f.WorkText(QStringLiteral("result2.txt")), before);
    EXPECT_EQ(f.OpenObjects().Scalar(QStringLiteral("SELECT COUNT(*) FROM Objects")).toInt(), 0);

    // Cancel empties both result files.
    ASSERT_TRUE(session.Cancel(error)) << error.toStdString();
    EXPECT_TRUE(f.WorkText(QStringLiteral("result2.txt")).isEmpty());
    // Existence is checked on its own, so that the empty text in the next check means an emptied
    // file and not a missing one.
    EXPECT_TRUE(QFile::exists(f.WorkFile(QStringLiteral("result.txt"))));
    EXPECT_TRUE(f.WorkText(QStringLiteral("result.txt")).isEmpty());
}

// Closing the editor changes its own keys only: the other keys of [ContConfig] and the other
// programs' sections (with their own "Language") stay as they were.
TEST(ContainerEditor, ClosingUpdatesOwnSettingsKeysOnly)
{
    TContainersFixture f;
    // Two sections carry a Language key and only the one in [Common] is the editor's. NameCont and
    // DDet are left out of [ContConfig], and there is no [BaseConfig], so saving has to add them.
    const QString before = QStringLiteral("; shared by the suite\r\n"
                                          "[Tessarin]\r\n"
                                          "Language=Russian\r\n"
                                          "N_Matter=7\r\n"
                                          "\r\n"
                                          "[ContConfig]\r\n"
                                          "NCont=64\r\n"
                                          "HDet=0\r\n"
                                          "HI=5\r\n"
                                          "FromCont=1\r\n"
                                          "\r\n"
                                          "[Common]\r\n"
                                          "Language=Russian\r\n"
                                          "Theme=dark\r\n");
    f.WriteWorkText(QStringLiteral("cont.ini"), before);
    // Noted before the session exists and compared after it is gone: the editor uses its own
    // number format and must leave the locale's separator alone.
    const QChar point = QLocale().decimalPoint().at(0);
    {
        // The inner block destroys the session before the file is read back.
        TContainerEditorSession session(f.Options());
        QString error;
        ASSERT_TRUE(session.Start(error)) << error.toStdString();
        // A non-zero HI keeps the detector height while the container loads.
        EXPECT_EQ(session.ContainerNumber(), 64);
        // The kit is not in the file; it follows from container 64.
        EXPECT_EQ(session.SelectedKit(), 3);
        // The cavity bottom of container 64 is at 0.3, so a height of 0 shows that the saved value
        // was kept and not replaced by the starting one.
        EXPECT_EQ(session.Params().HDet, 0);
        EXPECT_EQ(session.Params().HI, 5);
        ASSERT_TRUE(session.SaveSettings(error)) << error.toStdString();
    }
    EXPECT_EQ(QLocale().decimalPoint().at(0), point);
    // The comparison covers the whole text, so comments, blank lines and key order count as well.
    // Language changes in [Common] but not in [Tessarin], the missing keys go to the end of their
    // section, and the new section goes to the end of the file.
    EXPECT_EQ(f.WorkText(QStringLiteral("cont.ini")), QStringLiteral("; shared by the suite\r\n"
                                                                     "[Tessarin]\r\n"
                                                                     "Language=Russian\r\n"
                                                                     "N_Matter=7\r\n"
                                                                     "\r\n"
                                                                     "[ContConfig]\r\n"
                                                                     "NCont=64\r\n"
                                                                     "HDet=0\r\n"
                                                                     "HI=5\r\n"
                                                                     "FromCont=1\r\n"
                                                                     "NameCont=TK-DM 0.5 l\r\n"
                                                                     "DDet=0\r\n"
                                                                     "\r\n"
                                                                     "[Common]\r\n"
                                                                     "Language=English\r\n"
                                                                     "Theme=dark\r\n"
                                                                     "\r\n"
                                                                     "[BaseConfig]\r\n"
                                                                     "BaseName=Containers\r\n"
                                                                     "BaseDir=") +
                                                          f.DatabasesFolder() +
                                                          QStringLiteral("\r\nMaterialName=Materials\r\n"));
}

TEST(ContainerEditor, StartsWithTheDefaultContainerWithoutSettings)
{
    // The work folder gets neither a cont.ini nor a repeat.txt, so the values below are the
    // editor's own defaults.
    TContainersFixture f;
    TContainerEditorSession session(f.Options());
    QString error;
    ASSERT_TRUE(session.Start(error)) << error.toStdString();
    EXPECT_EQ(session.ContainerNumber(), 177);
    EXPECT_EQ(session.SelectedKit(), 1);
    EXPECT_EQ(session.Params().DDet, 100);
    EXPECT_EQ(session.Params().HDet, 2) << "the detector starts at the cavity bottom";
    EXPECT_EQ(session.Params().NameCont, QStringLiteral("UKT-PM 1 l"));
    EXPECT_EQ(session.Params().Count, 3);

    // The kits remember their containers.
    session.SelectKit(3);
    // Until another one is chosen, kit 3 stands at container 64.
    EXPECT_EQ(session.ContainerNumber(), 64);
    // Choosing 65 and then leaving the kit tests the memory: coming back must give 65, not the 64
    // that kit 3 began with.
    session.ChooseContainer(65);
    session.SelectKit(1);
    EXPECT_EQ(session.ContainerNumber(), 177);
    session.SelectKit(3);
    EXPECT_EQ(session.ContainerNumber(), 65);
    // An empty English name shows the Russian one.
    EXPECT_EQ(session.Params().NameCont, QStringLiteral("ТК-ДМ литой"));
}

TEST(ContainerEditor, OpensOnlyTheGivenDatabasesFolder)
{
    TContainersFixture f;
    TContainerEditorOptions options = f.Options();
    options.DatabasesFolder = f.WorkFolder(); // holds no databases
    TContainerEditorSession session(options);
    QString error;
    // The error must name the file that was looked for, so the user can tell which database is
    // absent.
    EXPECT_FALSE(session.Start(error));
    EXPECT_TRUE(error.contains(QStringLiteral("Containers.sqlite"))) << error.toStdString();

    // The base names of cont.ini are files of that folder, never paths elsewhere.
    f.WriteWorkText(QStringLiteral("cont.ini"),
                    QStringLiteral("[BaseConfig]\r\nBaseName=../Databases/Containers\r\n"));
    // This session gets the proper databases folder again, so the path in BaseName is what makes
    // it fail. The message checked below differs from that for an absent file.
    TContainerEditorSession escaped(f.Options());
    EXPECT_FALSE(escaped.Start(error));
    EXPECT_TRUE(error.contains(QStringLiteral("not the name of a database"))) << error.toStdString();
}

TEST(ContainerEditor, MenusOfferArchivedGroupsNever)
{
    // Runs with and without the English name columns in the fixture database. Without them the
    // session must still start and show the Russian names.
    for (bool englishColumns : {true, false}) {
        TContainersFixture f(englishColumns);
        TContainerEditorSession session(f.Options());
        QString error;
        ASSERT_TRUE(session.Start(error)) << error.toStdString();
        const std::vector<TContainerGroup> kit1 = session.Menu(1);
        // An ASSERT, because the checks after it index the first group.
        ASSERT_EQ(kit1.size(), 1u) << "the archived group 2 is not offered";
        EXPECT_EQ(kit1[0].Caption,
                  englishColumns ? QStringLiteral("Vessels in package") : QStringLiteral("Сосуды в таре"));
        ASSERT_EQ(kit1[0].Containers.size(), 2u);
        EXPECT_EQ(kit1[0].Containers[0].Number, 177);
        EXPECT_EQ(kit1[0].Containers[0].Caption,
                  englishColumns ? QStringLiteral("UKT-PM 1 l") : QStringLiteral("УКТ-РМ 1 л"));
        EXPECT_EQ(kit1[0].Containers[1].Number, 178);
        const std::vector<TContainerGroup> kit3 = session.Menu(3);
        ASSERT_EQ(kit3.size(), 1u);
        ASSERT_EQ(kit3[0].Containers.size(), 2u);
        // The same Russian caption is expected in both runs, since container 65 has no English
        // name even where the column exists.
        EXPECT_EQ(kit3[0].Containers[1].Caption, QStringLiteral("ТК-ДМ литой"));
        // The session is still an English one here; the Russian name comes from the missing
        // columns alone.
        if (!englishColumns) {
            EXPECT_EQ(session.Params().NameCont, QStringLiteral("УКТ-РМ 1 л"));
        }
    }
}

TEST(ContainerEditor, WallEditsTakeEitherSeparatorAndRefuseText)
{
    TContainersFixture f;
    TContainerEditorSession session(f.Options());
    QString error;
    ASSERT_TRUE(session.Start(error)) << error.toStdString();
    // Outside editing the call returns None like a successful edit, so the width has to be checked
    // to see that nothing happened.
    EXPECT_EQ(session.SetWallWidth(2, QStringLiteral("1,5")), TContainerProblem::None)
        << "not editing: ignored";
    EXPECT_EQ(session.Params().Wall(2).Width, 0.5);

    session.SetEditing(true);
    // The text is refused with '.' as separator and then read with ',', which gives 1.5.
    EXPECT_EQ(session.SetWallWidth(2, QStringLiteral("1,5")), TContainerProblem::None);
    EXPECT_EQ(session.Params().Wall(2).Width, 1.5);
    // The radius is recomputed from the widths: 5 + 1.5 + 0.1 = 6.6. As a sum of rounded values it
    // is compared with a small tolerance.
    EXPECT_DOUBLE_EQ(session.Params().R, 6.6);
    EXPECT_DOUBLE_EQ(session.Object().Root->P2, 6.6) << "the object follows the widths";
    EXPECT_EQ(session.SetWallWidth(3, QStringLiteral("0.25")), TContainerProblem::None);
    EXPECT_EQ(session.Params().Wall(3).Width, 0.25);
    // BadWidth here describes the text, not the container, which still has its valid width of
    // 0.25.
    EXPECT_EQ(session.SetWallWidth(3, QStringLiteral("abc")), TContainerProblem::BadWidth);
    EXPECT_EQ(session.Params().Wall(3).Width, 0.25) << "a text that is no number changes nothing";
    // Blank text counts as no edit: no problem is reported and the width stays.
    EXPECT_EQ(session.SetWallWidth(3, QStringLiteral("  ")), TContainerProblem::None);
    EXPECT_EQ(session.Params().Wall(3).Width, 0.25);

    // Reloading restores the database's widths.
    session.RestoreDefault();
    EXPECT_EQ(session.Params().Wall(2).Width, 0.5);
    // Restoring also ends editing, so a further width change would be ignored until editing is
    // switched on again.
    EXPECT_FALSE(session.Editing());
}

TEST(ContainerEditor, DetectorAboveTheTopEdgeLineIsReported)
{
    TContainersFixture f;
    // 16 + (16 - 2 - 0) x 1 / 5.6 = 18.5 < 30
    f.WriteWorkText(QStringLiteral("cont.ini"),
                    QStringLiteral("[ContConfig]\r\nNCont=177\r\nHDet=30\r\nDDet=1\r\n"));
    TContainerEditorSession session(f.Options());
    QString error;
    ASSERT_TRUE(session.Start(error)) << error.toStdString();
    session.SetEditing(true);
    // The cavity is already 5 wide, so this edit changes no dimension; it only makes the session
    // check the placement again.
    EXPECT_EQ(session.SetWallWidth(1, QStringLiteral("5")), TContainerProblem::DetectorTooHigh);
    EXPECT_EQ(ProblemText(TContainerProblem::DetectorTooHigh, true),
              QStringLiteral("The detector height is greater than maximum value!"));
}

TEST(ContainerEditor, RepeatFileIsTakenWholeOrNotAtAll)
{
    // The lines marked x carry neither key nor value and the file is still accepted, so their
    // content is not needed. They cannot be left out, though: the walls and values are expected
    // after them. The last line gives the number of wall lines to follow.
    const QString walls =
        QStringLiteral("Ммаркакомплекта=Сосуд\r\nМмаркаконтейнера=Комплект\r\nNидентификаторконтейнера=64\r\n"
                       "Nуровень1=3\r\nNуровень2=1\r\nx\r\nx\r\nx\r\nHконтейнера=11\r\nx\r\nNстенок=2\r\n");
    // DDet is written with a comma to show that the file is read with either separator, as 25.5.
    const QString tail =
        QStringLiteral("Hдетектора=7\r\nDDet=25,5\r\nAугол=0.3\r\nHI=1\r\nHP=10.5\r\nHD=0.3\r\n");
    {
        TContainersFixture f;
        // Two wall lines match the count of 2, the cavity first.
        f.WriteWorkText(QStringLiteral("repeat.txt"),
                        walls + QStringLiteral("Water=4\r\nPolyethylene=0.3\r\n") + tail);
        TContainerEditorSession session(f.Options());
        QString error;
        ASSERT_TRUE(session.Start(error)) << error.toStdString();
        EXPECT_EQ(session.ContainerNumber(), 64);
        EXPECT_EQ(session.SelectedKit(), 3) << "the database's kit of container 64, not line 5";
        const TContParams& p = session.Params();
        // The name comes from the file, not from the database's entry for container 64.
        EXPECT_EQ(p.NameCont, QStringLiteral("Сосуд"));
        EXPECT_EQ(p.Count, 2);
        // A wall line holds only name and width, so the number 13 must have been found by looking
        // up Polyethylene.
        EXPECT_EQ(p.Wall(2).N_Matter, 13);
        // The radius is the sum of the file's widths, 4 + 0.3.
        EXPECT_DOUBLE_EQ(p.R, 4.3);
        EXPECT_EQ(p.HDet, 7);
        EXPECT_EQ(p.DDet, 25.5);
        EXPECT_EQ(p.HI, 1);
        EXPECT_EQ(p.HP, 10.5);
        EXPECT_EQ(p.HD, 0.3);
        ASSERT_NE(session.Object().Root, nullptr);
        // Wall 2 is the outermost, so the root carries its material.
        EXPECT_EQ(session.Object().Root->Material.Number(), 13);
    }
    {
        // A wall of an unknown material: the file is not used at all and the default container
        // loads, with a warning naming the material.
        TContainersFixture f;
        // Only the second wall's name differs from the file accepted above, so that name must be
        // the cause of the refusal.
        f.WriteWorkText(QStringLiteral("repeat.txt"),
                        walls + QStringLiteral("Water=4\r\nUnobtainium=0.3\r\n") + tail);
        TContainerEditorSession session(f.Options());
        QString error;
        ASSERT_TRUE(session.Start(error)) << error.toStdString();
        EXPECT_EQ(session.ContainerNumber(), 177);
        // The default distance and source height, not the file's 25.5 and 1, although those lines
        // are readable: no part of a refused file is kept.
        EXPECT_EQ(session.Params().DDet, 100);
        EXPECT_EQ(session.Params().HI, 0);
        const QStringList warnings = session.TakeWarnings();
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].contains(QStringLiteral("Unobtainium"))) << warnings[0].toStdString();
    }
}

// Each wall shows its material's name in the editor's language, and the other language's only where
// the material has none in it, whether the walls come from the database or from a repeat file
// written in the other language.
TEST(ContainerEditor, WallsShowTheirMaterialsNameInTheEditorsLanguage)
{
    // Names container 177 with three walls, so the file describes the same container that loads by
    // default without it.
    const QString head =
        QStringLiteral("Ммаркакомплекта=Сосуд\r\nМмаркаконтейнера=Комплект\r\nNидентификаторконтейнера=177\r\n"
                       "Nуровень1=1\r\nNуровень2=1\r\nx\r\nx\r\nx\r\nHконтейнера=16\r\nx\r\nNстенок=3\r\n");
    const QString tail = QStringLiteral("Hдетектора=2\r\nDDet=100\r\nAугол=0\r\nHI=0\r\nHP=12\r\nHD=2\r\n");
    const struct
    {
        bool English;
        // Water is written in the language that the editor does not show, so copying the file's
        // text would give the wrong name; it has to go through the material.
        const char* FileWalls; // in the other language
        const char* Shown[3];
    } cases[] = {
        {true, "Вода=5\r\nPolyethylene=0.5\r\nСталь=0.1\r\n", {"Water", "Polyethylene", "Сталь"}},
        {false, "Water=5\r\nPolyethylene=0.5\r\nСталь=0.1\r\n", {"Вода", "Polyethylene", "Сталь"}},
    };
    for (const auto& c : cases)
        for (bool fromFile : {false, true}) {
            // The body runs four times, and the trace tells which language and source a failure
            // belongs to.
            SCOPED_TRACE(std::string(c.English ? "English" : "Russian") + (fromFile ? ", repeat file" : ", database"));
            TContainersFixture f;
            {
                // Polyethylene has an English name only, steel a Russian one only.
                TDbConnection materials = f.OpenMaterials();
                // Changed before the session starts, and the block closes this connection first,
                // so the session reads the altered names.
                materials.Execute(QStringLiteral("UPDATE Materials SET ShortNameRu = '' WHERE Number = 13"));
                materials.Execute(QStringLiteral("UPDATE Materials SET ShortNameEn = '' WHERE Number = 10"));
            }
            // Without the file the walls come from the database's container 177, and both ways
            // must show the same three names.
            if (fromFile)
                f.WriteWorkText(QStringLiteral("repeat.txt"), head + QString::fromUtf8(c.FileWalls) + tail);
            TContainerEditorSession session(f.Options(c.English));
            QString error;
            ASSERT_TRUE(session.Start(error)) << error.toStdString();
            ASSERT_EQ(session.Params().Count, 3);
            for (int k = 1; k <= 3; ++k)
                EXPECT_EQ(session.Params().Wall(k).Name, QString::fromUtf8(c.Shown[k - 1])) << k;
            // A name known in either language identifies its material, so the repeat file must not
            // be reported as having an unknown one.
            EXPECT_TRUE(session.TakeWarnings().isEmpty());
        }
}

TEST(ContainerEnergyList, DistxInterpolatesLogLog)
{
    // One energy above the pairs' range, one inside it, one exactly on a pair and one below. The
    // Dist of 1 marks entries that were not replaced.
    const std::vector<TDistanceRow> list{{2.0, 1}, {0.5, 1}, {0.1, 1}, {0.01, 1}};
    // y = 10 x^-0.5 between the pairs and beyond them, in any order of the file.
    for (const char* text : {"1,10\n0.1,31.6227766016838\n0.2,22.3606797749979\n",
                             "0.1,31.6227766016838\r\n\r\n1,10\r\n0.2,22.3606797749979\r\n"}) {
        // ApplyDistx changes its argument, so each text gets its own copy. For energy 0.5 it uses
        // the pairs at 0.2 and 1 with slope -0.5: 22.36 x 2.5^-0.5 = 14.14, which is 10 /
        // sqrt(0.5).
        std::vector<TDistanceRow> rows = list;
        EXPECT_TRUE(ApplyDistx(rows, QString::fromLatin1(text)).isEmpty()) << text;
        for (const TDistanceRow& row : rows)
            EXPECT_NEAR(row.Dist, 10 / std::sqrt(row.Energy), 1e-9) << row.Energy;
    }
    // In turn: no pair, a single pair, a line without a comma, a negative y, the same x twice, and
    // an x that is no number.
    for (const char* bad : {"", "1,10\n", "1,10\n0.5\n", "1,10\n0.5,-2\n", "1,10\n1,20\n", "1,10\nx,2\n"}) {
        std::vector<TDistanceRow> rows = list;
        // The return value is the reason for the refusal, so here a non-empty string is wanted.
        // The text is checked in full before an entry is touched, hence the Dist of 1 throughout.
        EXPECT_FALSE(ApplyDistx(rows, QString::fromLatin1(bad)).isEmpty()) << bad;
        for (const TDistanceRow& row : rows)
            EXPECT_EQ(row.Dist, 1) << bad;
    }
}

} // namespace
