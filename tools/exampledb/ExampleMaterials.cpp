/*
 * Finds a material in two steps: the name gives its number and density, and the number then
 * selects its composition. A failed check throws through fail, so a caller never receives a partly
 * filled material.
 */
#include "ExampleMaterials.h"

#include <QSqlQuery>
#include <QVariant>

#include <cmath>

namespace {

[[noreturn]] void fail(const TDbConnection& db, const QString& what)
{
    throw EExampleError(
        QStringLiteral("Materials database %1: %2").arg(db.Description(), what).toStdString());
}

} // namespace

TExampleMaterial TExampleMaterials::Get(const QString& longNameRu) const
{
    TExampleMaterial m;
    QSqlQuery q = FDb.Query(
        QStringLiteral(
            "SELECT Number, LongNameRu, Density FROM Materials WHERE LongNameRu = ? ORDER BY Number"),
        {longNameRu});
    // If several materials share the name, the one with the lowest Number is taken.
    if (!q.next())
        fail(FDb, QStringLiteral("no material named \"%1\"").arg(longNameRu));
    m.Number = q.value(0).toInt();
    m.LongNameRu = q.value(1).toString();
    m.Density = q.value(2).toDouble();
    // The negated test also refuses NaN, and a NULL density, which reads as 0.
    if (!(m.Density > 0))
        fail(FDb, QStringLiteral("material \"%1\" has no positive density").arg(longNameRu));

    QSqlQuery c = FDb.Query(QStringLiteral("SELECT ElementNumber, ElementFraction FROM Compounds "
                                           "WHERE MaterialNumber = ? ORDER BY ElementNumber"),
                            {m.Number});
    double sum = 0;
    while (c.next()) {
        m.Elements.push_back({c.value(0).toInt(), c.value(1).toDouble()});
        sum += m.Elements.back().Fraction;
    }
    // The tolerance absorbs rounding in stored fractions; percentages such as 11.2 and 88.8 sum to
    // 100 and are refused.
    if (m.Elements.empty() || std::abs(sum - 1.0) > 1e-6)
        fail(FDb, QStringLiteral("material \"%1\" has no composition of mass fractions summing to 1")
                      .arg(longNameRu));
    return m;
}
