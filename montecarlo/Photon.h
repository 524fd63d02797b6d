#pragma once
// The photon record, the particle stack and the direction helpers shared by both libraries.

#include "RandomStream.h"

#include <cstddef>
#include <numbers>
#include <vector>

namespace transport {

// Lengths in cm.
struct Vec3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(double s, const Vec3& a)
{
    return {s * a.x, s * a.y, s * a.z};
}
inline double Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

enum ParticleKind : int
{
    KindPhoton = 0,
    KindRecoilElectron = 1 // pushed by Compton scattering; the history loops drop it unfollowed
};

// One particle of a history. Orvella uses the weight, Response the time of flight and the speed.
struct Photon
{
    Vec3 Position;           // cm
    Vec3 Direction;          // unit vector (u, v, w)
    double Energy = 0.0;     // MeV
    double Weight = 1.0;     // statistical weight
    double Time = 0.0;       // ns
    double Speed = 29.97925; // cm/ns
    int Cell = 0;            // index of the cell the particle is in
    int Kind = KindPhoton;
};

// Last in, first out. Room for 200 records is reserved up front so a history allocates nothing; a
// history that needs more grows the stack instead of overrunning it.
class ParticleStack
{
public:
    static constexpr std::size_t ReservedRecords = 200;

    ParticleStack() { FRecords.reserve(ReservedRecords); }
    void Clear() { FRecords.clear(); }
    bool Empty() const { return FRecords.empty(); }
    std::size_t Size() const { return FRecords.size(); }
    void Push(const Photon& p) { FRecords.push_back(p); }
    // Precondition: not empty.
    Photon Pop()
    {
        Photon p = FRecords.back();
        FRecords.pop_back();
        return p;
    }
    const Photon& Top() const { return FRecords.back(); }

private:
    std::vector<Photon> FRecords;
};

// Turns the unit direction d by the polar angle theta and the azimuth phi (radians), with the y
// component as the reference axis.
void RotateDirection(double cosTheta, double phi, Vec3& d);
// The same with the azimuth given by its cosine and sine.
void RotateDirection(double cosTheta, double cosPhi, double sinPhi, Vec3& d);

// A uniform azimuth as its cosine and sine.
struct Azimuth
{
    double Cos = 1.0;
    double Sin = 0.0;
};

// The circle in 64 equal sectors: the cosine and sine of each sector's middle.
struct AzimuthSectorTable
{
    static constexpr int Sectors = 64;
    double Cos[Sectors];
    double Sin[Sectors];
};
extern const AzimuthSectorTable AzimuthSectors;

// The azimuth phi = 2 pi u of one number u, without calls of the trigonometric functions: its sector,
// then the turn y from the sector's middle (|y| <= pi/64), whose cosine and sine the Taylor series
// give to a part in 10^18 by the terms kept; correct to rounding. In line, so that a sampler keeping
// its generator in registers keeps it there.
inline Azimuth UniformAzimuth(RandomStream& rng)
{
    constexpr int n = AzimuthSectorTable::Sectors;
    const double t = rng.Next() * n;
    const int j = static_cast<int>(t);
    const double y = (t - j - 0.5) * (2.0 * std::numbers::pi / n);
    const double y2 = y * y;
    const double c = 1.0 + y2 * (-1.0 / 2.0 + y2 * (1.0 / 24.0 + y2 * (-1.0 / 720.0 + y2 * (1.0 / 40320.0))));
    const double s = y * (1.0 + y2 * (-1.0 / 6.0 + y2 * (1.0 / 120.0 + y2 * (-1.0 / 5040.0))));
    const double middleCos = AzimuthSectors.Cos[j], middleSin = AzimuthSectors.Sin[j];
    return {middleCos * c - middleSin * s, middleSin * c + middleCos * s};
}

// An isotropic unit direction by the rejection method: a, b uniform in (-1, 1) with s = a^2 + b^2 <= 1,
// then u = 2s - 1, v = a sqrt((1 - u^2)/s), w = b sqrt((1 - u^2)/s).
Vec3 IsotropicDirection(RandomStream& rng);

// Two 0.511 MeV photons at the photon's position, copies of it otherwise: the first with an isotropic
// direction, the second opposite; the first is pushed first.
void PushAnnihilationPair(const Photon& at, RandomStream& rng, ParticleStack& stack);

inline constexpr double AnnihilationEnergy = 0.511; // MeV

} // namespace transport
