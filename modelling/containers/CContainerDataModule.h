#pragma once
// Reading the Containers database (tables in ContDM.h): one container with its dimensions and wall
// layers, the kits' menus of containers, the kit of a container and the energy list.
//
// Tables and columns read: Containers (N_cont, Name_cont, Name_lev1, Level1, Level2, optional
// Name_cont_en, Name_lev1_en), Parameter (N_cont, H_cont, HP_cont, HD_cont; lengths cm), Layers
// (N_cont, N_sl, N_Matter, R_sl: wall layers from the inside out, the innermost's thickness being the
// cavity radius), Level2 (N_lev1, N_lev2, Name_lev, optional Name_lev_en, ARCH), Distance (Energy
// MeV, Dist). Kit 1 is "УКТ-РМ (Контейнер в таре)", kit 3 "ТК-ДМ (Контейнер без тары)".

#include "CContainers.h"
#include "DbConnection.h"

#include <QString>

#include <optional>
#include <vector>

// A container as the menus offer it.
struct TContainerChoice
{
    int Number = 0; // N_cont
    QString Caption;
};

// A group of containers within a kit (a Level2 row with ARCH set).
struct TContainerGroup
{
    int Kit = 0;   // N_lev1: 1 or 3
    int Group = 0; // N_lev2
    QString Caption;
    std::vector<TContainerChoice> Containers; // in N_cont order
};

// The kit and group of a container.
struct TContainerLevels
{
    int Level1 = 0;
    int Level2 = 0;
};

// One row of the energy list.
struct TDistanceRow
{
    double Energy = 0; // MeV
    double Dist = 0;
};

class TContainerDataModule
{
public:
    // Reads through containers (not owned), which must stay open while the module is used.
    explicit TContainerDataModule(TDbConnection& containers);

    // Fills container with container number (its layers replaced). -1, container unchanged, when
    // number <= 0 or there is no such container (or no Parameter row for it); else 0. With english
    // the English names come from the English columns, or are copies of the Russian ones when the
    // database has none (or an English name is empty).
    int GetContainer(int number, TContainer& container, bool english);
    // Level1 and Level2 of a container; nothing when there is none.
    std::optional<TContainerLevels> Levels(int number);
    // The groups of kit 1 or 3 whose ARCH is set, in N_lev2 order, each with its containers;
    // captions in English when english and the English columns are there (a container's or group's
    // empty English name shows its Russian one).
    std::vector<TContainerGroup> Menu(int kit, bool english);
    // The energy list in descending energy.
    std::vector<TDistanceRow> Distances();

    bool HasEnglishNames() const { return FEnglishContainers; }

private:
    bool HasColumn(const QString& table, const QString& column);

    TDbConnection& FDb;
    bool FEnglishContainers = false; // Name_cont_en and Name_lev1_en
    bool FEnglishGroups = false;     // Name_lev_en
};

// The name of kit 1 or 3, as the container's ContType keeps it.
QString KitTypeName(int level1);
