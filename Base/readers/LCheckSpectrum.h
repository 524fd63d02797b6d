#pragma once
// Spectrum type detection: which reader can read a file, decided from its extension and bytes by
// an ordered list of tests (the first that matches decides; several formats share ".spc", and
// the native marker "SPECTR=" would match other formats if it were tested earlier).
//
//  UTF-16 file (FF FE first): ".spmx" -> stSPMX; text containing "SPECTR=" -> stSPEX; else
//  stUnknown. 8-bit file, in this order: ".mca" holding binary counts (a whole number of four-byte
//  values, a zero byte among them) stXIA; ".cnf" stCNF; ".spc" starting "SF9"
//  stAmp; ".chn", or ".spc" whose int16 at 0 is 1 and uint16 at 2 is 1, 3, 5 or 7, stCHN; ".sps"
//  stGreen; ".spm" stSPM; "SPECTR=" stSpe; "$DATA:" stWSP; "BEGIN IMS2.0" before a "STOP" stIMS;
//  ".iaea" stIAEA; ".spc" whose uint16 at 70 is 1024 ... 16384 stSPC; "SPECTRTXT=" stTXT;
//  "CTime=" stTriCarb; ".ats" stATS; "SpectrumText :" stInterceptor; "<N42InstrumentData"
//  before "</N42InstrumentData>" stN42; "<RadInstrumentData" before "</RadInstrumentData>"
//  stN42v2; "Energy" stASCI; else stUnknown. Texts are searched case-sensitively up to the first
//  zero character only; extensions compare without regard to ASCII case.

#include "LCommon.h"

#include <QString>

#include <cstddef>
#include <span>

class TStream;

// The type of a file whose bytes are given (the whole file, from its first byte). FileName only
// gives the extension. Fewer than two bytes: ESpectraReaderError naming the file.
TSpType CheckSpectrumType(const QString& FileName, std::span<const std::byte> Bytes);

// The same over an open stream of the file's bytes; the stream is left at position 0, also
// when detection fails.
TSpType CheckSpectrumType(const QString& FileName, TStream& Stream);
