#pragma once
// The container being edited: names, dimensions, the detector and source placement and up to nine
// walls from the inside out (wall 1 is the cavity: its width is the cavity radius). Lengths cm.

#include <QString>

#include <array>

struct TContLayer
{
    double Width = 0;   // cm; wall 1: the cavity radius
    int N_Matter = 0;   // material number in the Materials database
    QString Name;       // material short name in the current language
    double Density = 0; // g/cm3
    int Color = 0;      // 0x00BBGGRR
};

constexpr int kMaxContainerWalls = 9;

struct TContParams
{
    QString NameCont;                                    // container name in the current language
    QString LevelName;                                   // kit name in the current language
    double R = 0;                                        // container radius: the sum of all wall widths
    double H = 0;                                        // container height
    double HD = 0;                                       // from the container's base to the cavity bottom
    double HP = 0;                                       // cavity height
    double DDet = 0;                                     // from the container's surface to the detector
    double HDet = 0;                                     // height of the detector
    double HI = 0;                                       // height of the source above the cavity bottom
    std::array<TContLayer, kMaxContainerWalls> Layers{}; // Layers[k - 1] is wall k
    int Count = 0;                                       // walls in use

    TContLayer& Wall(int k) { return Layers.at(static_cast<std::size_t>(k - 1)); }
    const TContLayer& Wall(int k) const { return Layers.at(static_cast<std::size_t>(k - 1)); }
    // Sum of the widths of walls 1 .. k.
    double WidthUpTo(int k) const
    {
        double sum = 0;
        for (int i = 1; i <= k; ++i)
            sum += Wall(i).Width;
        return sum;
    }
};
