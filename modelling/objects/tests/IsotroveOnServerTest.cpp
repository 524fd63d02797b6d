// The nuclide database kept on a PostgreSQL server: reached through its link file as the programs
// reach it, every reading of the nuclide model gives what the SQLite file gives.

#include "DbConnection.h"
#include "DbLink.h"
#include "IsoDataModule.h"
#include "TestPgExample.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using SuiteSchema::TSuiteBase;

// Everything the nuclide model reads about one nuclide, as text, for comparing two databases.
QString Reading(TIsoData& data, const QString& name)
{
    // The failed lookup becomes the text "missing" instead of a test failure, so that a caller can
    // expect it, as for Xx-999 below.
    TNuclide n;
    if (data.GetNuclide(name, 0, &n) != 0)
        return QStringLiteral("missing");
    // Floating-point values are written with 12 significant digits; a difference beyond the
    // twelfth digit does not count as one.
    QString text = QStringLiteral("%1 %2 A%3 Z%4 T%5 %6 %7 M%8 E%9")
                       .arg(n.Name)
                       .arg(n.Number)
                       .arg(n.A)
                       .arg(n.Z)
                       .arg(n.HalfLifeSeconds, 0, 'g', 12)
                       .arg(n.HalfLifeText)
                       .arg(n.HalfLifeUnit)
                       .arg(n.Metastable)
                       .arg(n.LevelEnergy, 0, 'g', 12);
    // Decays enter the text in the order they are returned, so the same rows in another order
    // would also make the two readings differ.
    for (int direction : {0, 1}) {
        TDecays decays;
        EXPECT_EQ(data.GetDecays(&n, direction, &decays), 0) << name.toStdString();
        for (int i = 0; i < decays.Count(); ++i) {
            const TDecay* d = decays.GetItem(i);
            text += QStringLiteral(" | decay %1 %2->%3 %4 %5")
                        .arg(d->Number)
                        .arg(d->Parent->Name, d->Child->Name)
                        .arg(static_cast<double>(d->Branching), 0, 'g', 12)
                        .arg(d->Mode);
        }
    }
    EXPECT_EQ(data.LoadLines(&n, 0), 0) << name.toStdString();
    for (int i = 0; i < n.Lines.Count(); ++i) {
        const iso::TLine* l = n.Lines.GetItem(i);
        text += QStringLiteral(" | line %1 %2 %3 %4 %5")
                    .arg(l->LineType)
                    .arg(l->Energy, 0, 'g', 12)
                    .arg(l->Intensity, 0, 'g', 12)
                    .arg(l->TotalIntensity, 0, 'g', 12)
                    .arg(l->XLineType);
    }
    return text + QStringLiteral(" | gamma %1").arg(n.GammaConstant, 0, 'g', 12);
}

} // namespace

TEST(IsotroveOnServer, TheLinkedServerDatabaseReadsAsTheFile)
{
    SUITE_REQUIRE_PG();
    const TDbLink server = TestPg::ExampleOnServer(TSuiteBase::Isotrove);
    QTemporaryDir folder;
    WriteLinkFile(folder.filePath(QStringLiteral("Isotrove.udl")), server);

    TIsoData onServer;
    ASSERT_EQ(onServer.Connect(folder.path()), 0) << onServer.LastError().toStdString();
    // Without this check the test could pass by comparing one file with another.
    ASSERT_TRUE(onServer.Connection().IsServer());
    TIsoData inFile;
    inFile.Attach(TDbConnection::OpenSQLite(TestPg::ExampleFile(TSuiteBase::Isotrove)));
    EXPECT_EQ(onServer.Version(), inFile.Version());
    // The fixed number keeps the two from agreeing on a wrong version.
    EXPECT_EQ(onServer.Version(), 4);

    QStringList names;
    // The names come from the file: a nuclide lost on the server then reads "missing" there and
    // fails the comparison.
    QSqlQuery q = inFile.Connection().Query(QStringLiteral("SELECT Full_Name FROM Nuclides ORDER BY Nuclides_Num"));
    while (q.next())
        names << q.value(0).toString();
    // An empty list would let the loop below pass without comparing anything.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        EXPECT_EQ(Reading(onServer, name), Reading(inFile, name));
        // Names are found whatever their letter case, on both.
        EXPECT_EQ(Reading(onServer, name.toLower()), Reading(inFile, name));
    }
    EXPECT_EQ(Reading(onServer, QStringLiteral("Xx-999")), QStringLiteral("missing"));

    // The nuclide list of the add-nuclide window.
    const QString list = QStringLiteral(
        "SELECT Nuclides_Num, Full_Name, T1_2, T_sec, MetaStable, DT_Minus, DT_Plus FROM Nuclides ORDER BY Full_Name, T1_2");
    // Row k of one result is compared with row k of the other, so the order must agree too; T1_2
    // as second sort key orders rows that share a name.
    QSqlQuery a = onServer.Connection().Query(list), b = inFile.Connection().Query(list);
    while (b.next()) {
        ASSERT_TRUE(a.next());
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(a.value(c).toString(), b.value(c).toString()) << c;
    }
    // The loop ends with the file's rows; this catches extra rows on the server.
    EXPECT_FALSE(a.next());
}
