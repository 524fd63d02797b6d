#pragma once
// Channel numbering of spectrum files from other makers.
//
// The spectrum model numbers channels from 1 (channel number = index of the counts + 1): peak
// positions, ChannelToEnergy and the calibrations' channel ranges all use that number. Spectrum
// files of other makers (Canberra, ORTEC, N42, IAEA-style text, GreenStar, Aspect, ...) define
// their calibration over the channel index from 0. Their readers turn a file's calibration into the
// model's numbering with the helpers below, and the writers of those formats turn it back, so a
// line keeps its energy whichever program reads the file. The native formats keep their own
// numbering and use none of this.

#include "LCalibrated.h"

#include <span>

// The model's channel number of a file's channel index.
inline constexpr double FileIndexToChannel = 1;

// The coefficients (lowest order first, `degree` + 1 of them) of p(x) re-expanded about `shift`:
// afterwards they give q(y) = p(y - shift) for every y. Exact up to rounding (binomial sums).
void ShiftPolynomial(std::span<double> coeff, int degree, double shift);

// A classic record over the file's channel index as the model's record over channel numbers: the
// energy of channel number c is the file's energy of index c - 1. A record with an edge keeps its
// polynomials and moves the edge one channel up.
TClEnRec FileRecordToModel(const TClEnRec& fileRecord);
// The inverse: the model's record over channel numbers as a record over the file's channel index.
TClEnRec ModelRecordToFile(const TClEnRec& modelRecord);
