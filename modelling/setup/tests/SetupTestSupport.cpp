/*
 * Gives the set-up tests scratch databases, one stored object of known shape and a text image of
 * the sample tables. Construction opens Materials from the test folder, creates an Objects
 * database there with the suite's schema and hands both connections to Data. StoreDrum writes
 * through Data and Dump reads over the same Objects connection, so a test can dump, act, dump
 * again and compare.
 */
#include "SetupTestSupport.h"

#include "IsoObjects.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <numbers>

namespace SetupTest {

namespace {

TDbConnection EmptyObjects(const TProgramTestFolder& folder)
{
    TDbConnection db = TDbConnection::OpenSQLite(folder.File(QStringLiteral("EmptyObjects.sqlite")));
    SuiteSchema::EnsureSchema(db, SuiteSchema::TSuiteBase::Objects);
    return db;
}

} // namespace

// Members are initialised in the order the header declares them, and each needs the earlier ones:
// Folder holds both database files, and Data takes Objects and the address of Materials.
TObjectsFixture::TObjectsFixture()
    : Folder(std::vector<SuiteSchema::TSuiteBase>{}), Materials(Folder.Open(SuiteSchema::TSuiteBase::Materials)),
      Objects(EmptyObjects(Folder)), Data(Objects, &Materials)
{
}

// Rows come in rowid order so that two dumps compare line by line. NULL and an empty string both
// become empty text, so a change between them does not show.
QStringList TObjectsFixture::Dump()
{
    QStringList rows;
    for (const char* table : {"Objects", "Sample", "SampleParameters", "SampleComponents", "SampleEnergySpectrum"}) {
        QSqlQuery q = Objects.Query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QString::fromLatin1(table)));
        while (q.next()) {
            QStringList values{QString::fromLatin1(table)};
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            rows << values.join(QLatin1Char('|'));
        }
    }
    return rows;
}

int TObjectsFixture::StoreDrum(const QString& name)
{
    TSample root;
    root.Name = QStringLiteral("Drum");
    root.N_Form = sfCylinder;
    root.P1 = 10;
    root.P2 = 5;
    root.P3 = 1;
    root.Material = MaterialFromDatabase(QStringLiteral("Water"), Materials);
    TSample* box = root.Samples.Add(std::make_unique<TSample>());
    box->Name = QStringLiteral("Box");
    box->N_Form = sfBox;
    // P1 is the height: at Z 3 from the cylinder's centre the box spans 1 to 5, and its top meets
    // the cylinder's top at 10 / 2.
    box->P1 = 4;
    box->P2 = 2;
    box->P3 = 3;
    box->Z = 3;
    box->Material = MaterialFromDatabase(QStringLiteral("Steel"), Materials);
    TSample* ball = root.Samples.Add(std::make_unique<TSample>());
    ball->Name = QStringLiteral("Ball");
    ball->N_Form = sfSphere;
    ball->P1 = 1;
    ball->P2 = ball->P3 = 1;
    ball->R = 2;
    ball->Phi = std::numbers::pi / 2;
    ball->Z = 1;
    ball->Material = MaterialFromDatabase(QStringLiteral("Lead"), Materials);
    Data.SaveObject(root, -1, name);
    return root.N_Sample;
}

} // namespace SetupTest
