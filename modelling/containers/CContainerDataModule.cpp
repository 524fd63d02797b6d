/*
 * Turns rows of a containers database into container objects, menus and an energy list through a
 * connection the caller owns. The constructor looks once for the optional English columns, and the
 * two flags it sets decide which columns the later queries name, so a database without them can
 * still be read. Nothing else is kept between calls: the reading methods each run their own
 * queries and can be called in any order.
 */
#include "CContainerDataModule.h"

#include <QSqlQuery>

namespace {

QString Text(const QSqlQuery& q, const char* column)
{
    // A NULL column becomes an empty string here, which lets Either treat it like a blank name.
    return q.value(QString::fromLatin1(column)).toString();
}

// The English text, or the Russian one when it is empty.
QString Either(const QString& english, const QString& russian)
{
    // Trimming serves only the test: a name of spaces counts as empty, but a real name is returned
    // with its spaces kept.
    return english.trimmed().isEmpty() ? russian : english;
}

} // namespace

QString KitTypeName(int level1)
{
    // Every value except 1 gives the second name, so a Level1 of 0 or NULL does too.
    return level1 == 1 ? QStringLiteral("УКТ-РМ (Контейнер в таре)")
                       : QStringLiteral("ТК-ДМ (Контейнер без тары)");
}

TContainerDataModule::TContainerDataModule(TDbConnection& containers) : FDb(containers)
{
    // Both columns must exist, because GetContainer names them together in one SELECT. With only
    // one of them the database is read as having Russian names alone.
    FEnglishContainers = HasColumn(QStringLiteral("Containers"), QStringLiteral("Name_cont_en")) &&
                         HasColumn(QStringLiteral("Containers"), QStringLiteral("Name_lev1_en"));
    FEnglishGroups = HasColumn(QStringLiteral("Level2"), QStringLiteral("Name_lev_en"));
}

bool TContainerDataModule::HasColumn(const QString& table, const QString& column)
{
    return FDb.HasColumn(table, column);
}

int TContainerDataModule::GetContainer(int number, TContainer& container, bool english)
{
    if (number <= 0)
        return -1;
    const QString englishColumns =
        FEnglishContainers ? QStringLiteral("Containers.Name_cont_en, Containers.Name_lev1_en, ") : QString();
    // The English columns are selected whenever they exist; the english argument matters only when
    // the names are stored.
    QSqlQuery q =
        FDb.Query(QStringLiteral("SELECT Containers.N_cont, Containers.Name_cont, Containers.Name_lev1, ") +
                      englishColumns +
                      QStringLiteral("Containers.Level1, Containers.Level2, Parameter.H_cont, "
                                     "Parameter.R_cont, Parameter.HP_cont, Parameter.HD_cont "
                                     "FROM Containers INNER JOIN Parameter ON Containers.N_cont = "
                                     "Parameter.N_cont WHERE Containers.N_cont = ?"),
                  {number});
    // This return comes before the first setter, which is what keeps container unchanged on
    // failure.
    if (!q.next())
        return -1;
    container.SetN_Cont(number);
    container.SetName(Text(q, "Name_cont"));
    container.SetName_Lev(Text(q, "Name_lev1"));
    // The Russian names must be set before this block, since they are read back from container as
    // the fallback. Without english the English names keep the values container came with.
    if (english) {
        container.SetName_en(FEnglishContainers ? Either(Text(q, "Name_cont_en"), container.Name())
                                                : container.Name());
        container.SetName_Lev_en(FEnglishContainers ? Either(Text(q, "Name_lev1_en"), container.Name_Lev())
                                                    : container.Name_Lev());
    }
    container.SetContType(KitTypeName(q.value(QStringLiteral("Level1")).toInt()));
    container.SetH(q.value(QStringLiteral("H_cont")).toDouble());
    container.SetHD(q.value(QStringLiteral("HD_cont")).toDouble());
    container.SetHP(q.value(QStringLiteral("HP_cont")).toDouble());

    // Without this, a container object that is filled twice would hold the layers of both reads.
    container.LayersList().Clear();
    QSqlQuery layers = FDb.Query(
        QStringLiteral("SELECT N_sl, N_Matter, R_sl FROM Layers WHERE N_cont = ? ORDER BY N_sl"), {number});
    // The value indexes follow the SELECT list, so a change to its columns must be matched here.
    while (layers.next()) {
        auto layer = std::make_unique<TLayer>();
        layer->SetNum(layers.value(0).toInt());
        layer->SetN_Matter(layers.value(1).toInt());
        layer->SetWidth(layers.value(2).toDouble());
        container.LayersList().AddLayer(std::move(layer));
    }
    return 0;
}

std::optional<TContainerLevels> TContainerDataModule::Levels(int number)
{
    QSqlQuery q =
        FDb.Query(QStringLiteral("SELECT Level1, Level2 FROM Containers WHERE N_cont = ?"), {number});
    if (!q.next())
        return std::nullopt;
    return TContainerLevels{q.value(0).toInt(), q.value(1).toInt()};
}

std::vector<TContainerGroup> TContainerDataModule::Menu(int kit, bool english)
{
    std::vector<TContainerGroup> groups;
    const QString groupEnglish = english && FEnglishGroups ? QStringLiteral(", Name_lev_en") : QString();
    QSqlQuery g = FDb.Query(QStringLiteral("SELECT N_lev2, Name_lev") + groupEnglish +
                                QStringLiteral(" FROM Level2 WHERE N_lev1 = ? AND ARCH <> 0 ORDER BY N_lev2"),
                            {kit});
    while (g.next()) {
        TContainerGroup group;
        group.Kit = kit;
        group.Group = g.value(0).toInt();
        // Index 2 exists only when the English column was added to the SELECT, hence the test on
        // groupEnglish.
        group.Caption = groupEnglish.isEmpty() ? g.value(1).toString()
                                               : Either(g.value(2).toString(), g.value(1).toString());
        groups.push_back(std::move(group));
    }
    const bool containerEnglish = english && FEnglishContainers;
    QSqlQuery c = FDb.Query(QStringLiteral("SELECT N_cont, Level2, Name_cont") +
                                (containerEnglish ? QStringLiteral(", Name_cont_en") : QString()) +
                                QStringLiteral(" FROM Containers WHERE Level1 = ? ORDER BY N_cont"),
                            {kit});
    while (c.next()) {
        const int group = c.value(1).toInt();
        // Containers join their group by Level2. With groups 1 and 4, a container with Level2 = 2
        // finds no match and is left out of the menu; a group without containers stays, with an
        // empty list.
        for (TContainerGroup& item : groups)
            if (item.Group == group) {
                const QString caption = containerEnglish
                                            ? Either(c.value(3).toString(), c.value(2).toString())
                                            : c.value(2).toString();
                item.Containers.push_back({c.value(0).toInt(), caption});
                break;
            }
    }
    return groups;
}

std::vector<TDistanceRow> TContainerDataModule::Distances()
{
    std::vector<TDistanceRow> rows;
    QSqlQuery q = FDb.Query(QStringLiteral("SELECT Energy, Dist FROM Distance ORDER BY Energy DESC"));
    while (q.next())
        rows.push_back({q.value(0).toDouble(), q.value(1).toDouble()});
    return rows;
}
