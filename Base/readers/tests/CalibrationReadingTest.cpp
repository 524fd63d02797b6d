// Calibrations as the readers hand them to the spectrum model: native files through the
// calibrations' own spectrum lines, N42 files of both editions from their elements.

#include "LCalibrated.h"
#include "LCalibratedNumbering.h"
#include "LN42SpectraReader.h"
#include "LN42v2SpectraReader.h"
#include "LNivoSpectraReader.h"
#include "LNivoSpectraReader2.h"
#include "LReaderManager.h"

#include "BinaryStream.h"
#include "N42Files.h"
#include "ReaderTestFiles.h"
#include "VendorFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testfiles;

namespace {

// The stream dies when this returns, so a reader made here must have taken all it needs inside
// CreateFromStream; the tests go on to select spectra and read calibrations from it.
template <typename TReader> std::shared_ptr<TReader> FromBytes(const Bytes& bytes)
{
    TMemoryStream stream(bytes);
    return TAbstractSpectraReader::CreateFromStream<TReader>(stream);
}

// E(x) = -1.25 + 0.5 x + 3e-7 x^2, so x = 1000 gives 499.05. It serves both as the calibration a
// native file carries and as a filled record handed to a reader, to tell a calibration that was
// cleared from one left alone.
TClEnRec Quadratic()
{
    TClEnRec rec;
    rec.LowPow = 2;
    rec.LowCoeff[0] = -1.25;
    rec.LowCoeff[1] = 0.5;
    rec.LowCoeff[2] = 3e-7;
    return rec;
}

// The calibration lines the calibrations write into a native header.
QString CalibrationLines()
{
    // The calibrations write the lines themselves, so the native test checks a round trip and
    // needs no copy of the line format.
    TClEnergy energy;
    energy.SetClEnRec(Quadratic());
    TClFw width;
    width.SetPower(1);
    TClArray c{};
    c[0] = 0.8;
    c[1] = 0.03;
    width.SetCoeff(c);
    return energy.WriteToSpectrum(stSpe) + width.WriteToSpectrum(stSpe);
}

} // namespace

TEST(CalibrationReading, NativeHeadersHandTheirLinesToTheCalibrations)
{
    TClEnergy expected;
    expected.SetClEnRec(Quadratic());
    const QString header = "SHIFR=C\r\nTLIVE=10\r\n" + CalibrationLines() + "COMMENT=x\r\n";
    // Both encodings of the same header must give the same calibrations, through the single reader
    // and through a record of a multi file.
    for (const bool unicode : {false, true}) {
        SCOPED_TRACE(unicode);
        const auto single = FromBytes<TNivoSpectraReader>(NativeFile(header, {1, 2}, unicode));
        const auto multi =
            FromBytes<TNivoSpectraReader2>(MultiFile({{"GEOMETRY=A\r\n", {1}}, {header, {2}}}, unicode));
        // Records are numbered from 1, so this takes the one with the calibration lines; record 1
        // holds only a geometry.
        multi->SelectSpectrum(2);
        for (const ISpectraReader* reader :
             {static_cast<ISpectraReader*>(single.get()), static_cast<ISpectraReader*>(multi.get())}) {
            // New objects for each reader: one that wrote nothing would otherwise pass on the
            // values of the reader before it.
            TClEnergy energy;
            TClFw width;
            reader->ReadEnergyCalibration(energy);
            reader->ReadFWHMCalibration(width);
            EXPECT_TRUE(energy.IsEqual(expected));
            EXPECT_EQ(width.Power(), 1);
            EXPECT_NEAR(width.Coeff()[1], 0.03, 1e-12);
        }
    }
    // Record 1 has no calibration lines: its calibrations stay empty.
    const auto multi =
        FromBytes<TNivoSpectraReader2>(MultiFile({{"GEOMETRY=A\r\n", {1}}, {header, {2}}}, false));
    multi->SelectSpectrum(1);
    TClEnergy energy;
    multi->ReadEnergyCalibration(energy);
    EXPECT_TRUE(energy.Empty());
}

TEST(CalibrationReading, MalformedNativeCalibrationNamesTheFile)
{
    QTemporaryDir dir;
    // The first number of the line is the degree, 20 here with only two coefficients behind it.
    // The file goes to disk because the error has to begin with its path, which a reader made from
    // a stream is not given.
    const QString path = Write(dir, "cal.spe", NativeFile("ENERGY=20,1,2\r\n", {1}, false));
    // Outside the try: opening the file must succeed, and the malformed line is reported when the
    // energy calibration is asked for.
    const auto reader = TAbstractSpectraReader::CreateFromFile<TNivoSpectraReader>(path);
    TClEnergy energy;
    try {
        reader->ReadEnergyCalibration(energy);
        FAIL() << "a degree of 20 was accepted";
    } catch (const ESpectraReaderError& e) {
        EXPECT_TRUE(e.Message().startsWith("Error reading spectrum file - " + path)) << e.what();
        EXPECT_TRUE(e.Message().contains("energy calibration")) << e.what();
    }
}

TEST(CalibrationReading, Edition2006CoefficientsBeyondThree)
{
    const auto reader = FromBytes<TN42SpectraReader>(Utf8(n42files::Edition2006()));
    TClEnergy energy;
    reader->ReadEnergyCalibration(energy);
    // The file's coefficients are over the channel index from 0, the spectrum's over channel
    // numbers from 1: turned back, the record is the file's.
    const TClEnRec rec = ModelRecordToFile(energy.ClEnRec());
    EXPECT_EQ(rec.LowPow, 4);
    // The tolerance below is relative, because one wide enough for -21.8 would say nothing about
    // -2e-11.
    const double expected[] = {-21.8, 12.1, 6.55e-03, 1.5e-7, -2e-11};
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(rec.LowCoeff[k], expected[k], 1e-12 * std::fabs(expected[k])) << k;
    // Five coefficients make degree 4; the slot behind them must be clear, and the high part and
    // the edge stay at 0.
    EXPECT_EQ(rec.LowCoeff[5], 0);
    EXPECT_EQ(rec.HighPow, 0);
    EXPECT_EQ(rec.Edge, 0);
    // Index 1000 of the file is the spectrum's channel 1001.
    EXPECT_NEAR(energy.EvalClassic(1001), -21.8 + 12100 + 6550 + 150 - 20, 1e-6);

    // Every FWHM coefficient read takes part.
    TClFw width;
    reader->ReadFWHMCalibration(width);
    EXPECT_EQ(width.Power(), 2);
    EXPECT_DOUBLE_EQ(width.Coeff()[0], 1.25);
    EXPECT_DOUBLE_EQ(width.Coeff()[2], 0.0002);

    // Thirteen coefficients fit the classic record; fourteen are refused.
    QStringList thirteen;
    // The text becomes 1 2 ... 13, which is a polynomial of degree 12.
    for (int k = 0; k < 13; ++k)
        thirteen << QString::number(k + 1);
    const auto full = FromBytes<TN42SpectraReader>(Utf8(n42files::Edition2006("1", thirteen.join(' '))));
    full->ReadEnergyCalibration(energy);
    EXPECT_EQ(energy.ClEnRec().LowPow, 12);
    // The top coefficient can be compared without turning the record back: replacing x by x - 1
    // changes only the lower powers.
    EXPECT_EQ(energy.ClEnRec().LowCoeff[12], 13);
    // A reader that cut the list to fit would lose the last coefficient without a word, so the
    // test wants an error that states the limit.
    const auto tooMany =
        FromBytes<TN42SpectraReader>(Utf8(n42files::Edition2006("1", thirteen.join(' ') + " 14")));
    try {
        tooMany->ReadEnergyCalibration(energy);
        FAIL() << "14 coefficients accepted";
    } catch (const ESpectraReaderError& e) {
        EXPECT_TRUE(e.Message().contains("Energy Coefficients holds more than 13 coefficients")) << e.what();
    }
}

TEST(CalibrationReading, Edition2006WithoutCalibrationGivesAnEmptyOne)
{
    const auto reader = FromBytes<TN42SpectraReader>(
        Utf8("<N42InstrumentData><Measurement><Spectrum><ChannelData>1 2</ChannelData></Spectrum>"
             "</Measurement></N42InstrumentData>"));
    TClEnergy energy;
    // Filled beforehand, so that an empty result proves the reader cleared it. In this edition a
    // missing calibration overwrites the argument, whereas the 2011 reader leaves it alone where
    // the reference is missing.
    energy.SetClEnRec(Quadratic());
    reader->ReadEnergyCalibration(energy);
    EXPECT_EQ(energy.ClEnRec().LowPow, 0);
    EXPECT_TRUE(energy.Empty());
    TClFw width;
    reader->ReadFWHMCalibration(width);
    EXPECT_TRUE(width.Empty());

    // A calibration that is a child of the root, as older writers put it, is found too.
    const auto atRoot = FromBytes<TN42SpectraReader>(
        Utf8("<N42InstrumentData><Calibration Type=\"Energy\"><Equation><Coefficients>0,5 1,5</Coefficients>"
             "</Equation></Calibration><Measurement><Spectrum/></Measurement></N42InstrumentData>"));
    // The commas are decimal ones and the space parts the numbers: 0.5 and 1.5, so degree 1. Over
    // channels from 1 the line is 0.5 + 1.5 (x - 1) = -1 + 1.5 x, so only the slope equals the
    // file's number.
    atRoot->ReadEnergyCalibration(energy);
    EXPECT_EQ(energy.ClEnRec().LowPow, 1);
    EXPECT_EQ(energy.ClEnRec().LowCoeff[1], 1.5);
}

TEST(CalibrationReading, Edition2011ByReference)
{
    const auto reader = FromBytes<TN42v2SpectraReader>(Utf8(n42files::TwoByTwo2011()));

    // Spectrum 1 (also before a selection) refers to both calibrations.
    TClEnergy energy;
    reader->ReadEnergyCalibration(energy);
    EXPECT_EQ(energy.ClEnRec().LowPow, 3);
    // The highest coefficient is the same over indices from 0 and over channel numbers from 1, so
    // it is checked directly.
    EXPECT_DOUBLE_EQ(energy.ClEnRec().LowCoeff[3], -1.0e-8);
    TClFw width;
    reader->ReadFWHMCalibration(width);
    // This edition gives widths as points: all three are kept, and the degree is 1, not the 2 that
    // would pass through each of them.
    EXPECT_EQ(width.Data().Count(), 3);
    EXPECT_EQ(width.Power(), 1);
    EXPECT_FALSE(width.Empty());
    EXPECT_NEAR(width.Data().Get(1).Y, 40.0, 1e-12);

    // Spectrum 2 has no FWHM reference: the width calibration is left as it was.
    reader->SelectSpectrum(2);
    // A new object, since the one above already holds the points of spectrum 1 and could not show
    // whether anything was written.
    TClFw untouched;
    reader->ReadFWHMCalibration(untouched);
    EXPECT_TRUE(untouched.Empty());
    EXPECT_EQ(untouched.Data().Count(), 0);

    // Spectrum 3 has no energy reference: the energy calibration is left as it was.
    reader->SelectSpectrum(3);
    TClEnergy kept;
    kept.SetClEnRec(Quadratic());
    reader->ReadEnergyCalibration(kept);
    // Degree 2 is that of Quadratic; the calibration spectrum 1 refers to would have given 3.
    EXPECT_EQ(kept.ClEnRec().LowPow, 2);
}

TEST(CalibrationReading, Edition2011WidthPointsOfOneOrMismatchedCounts)
{
    const QString one =
        n42files::Edition2011(n42files::Measurement2011("M-1", "Foreground", "2011-01-01T00:00:00", "PT1S",
                                                        {n42files::Spectrum2011("M-1-S", "PT1S", "1")}),
                              "0 1", "<EnergyValues>662</EnergyValues><FWHMValues>1.9</FWHMValues>");
    TClFw width;
    FromBytes<TN42v2SpectraReader>(Utf8(one))->ReadFWHMCalibration(width);
    // A single point can fix only a constant, so the degree is 0 where three points gave 1.
    EXPECT_EQ(width.Power(), 0);
    EXPECT_EQ(width.Data().Count(), 1);

    const QString mismatched =
        n42files::Edition2011(n42files::Measurement2011("M-1", "Foreground", "2011-01-01T00:00:00", "PT1S",
                                                        {n42files::Spectrum2011("M-1-S", "PT1S", "1")}),
                              "0 1", "<EnergyValues>100 662</EnergyValues><FWHMValues>1.9</FWHMValues>");
    TClFw other;
    try {
        FromBytes<TN42v2SpectraReader>(Utf8(mismatched))->ReadFWHMCalibration(other);
        FAIL() << "mismatched FWHM points accepted";
    } catch (const ESpectraReaderError& e) {
        EXPECT_TRUE(e.Message().contains("2 EnergyValues but 1 FWHMValues")) << e.what();
    }
    // The refusal must leave no point behind: pairing 100 with 1.9 before noticing the missing
    // width would give a count of 1.
    EXPECT_EQ(other.Data().Count(), 0);
}
