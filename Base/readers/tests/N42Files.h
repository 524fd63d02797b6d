/*
 * Builds the XML text of N42 files for the reader tests, with the parts that tests vary passed as
 * arguments. The 2006 text comes from a single function. A 2011 text is put together from the
 * inside out: spectrum elements go into a measurement, and the joined measurements go into the
 * file, which adds the calibrations that spectra refer to by id. Arguments are inserted as they
 * are, without XML escaping, so callers can pass markup or damaged values.
 */
#pragma once
// N42.42 instrument-data files of both editions, laid out as the public standard's examples lay
// them out (default namespace, calibrations where the edition puts them).

#include <QString>
#include <QStringList>

namespace n42files {

// A 2006 file: one Measurement with one gamma Spectrum holding its Calibration elements.
inline QString Edition2006(const QString& channelData = "0 5 7\n3\n",
                           const QString& energyCoefficients = "-21.8 12.1 6.55e-03 1.5e-7 -2e-11",
                           const QString& liveTime = "PT1H2M3.5S", const QString& realTime = "PT1H2M10.00S")
{
    // The placeholders are numbered by argument, not by place, so %4 stands before %3. All values
    // go through one call of arg, which replaces them in a single pass; chained calls would also
    // search the text already inserted. The energy calibration comes before the FWHM one, and
    // tests that swap the first Equation element for points depend on that order.
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<N42InstrumentData xmlns="http://physics.nist.gov/Divisions/Div846/Gp4/ANSIN4242/2005/ANSIN4242"
                   xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <Measurement>
    <InstrumentInformation>
      <InstrumentType>Spectrometer</InstrumentType>
      <Manufacturer>Maker</Manufacturer>
    </InstrumentInformation>
    <Spectrum Type="PHA" Detector="gamma" ID="S1">
      <StartTime>2003-11-22T23:45:19-07:00</StartTime>
      <RealTime>%4</RealTime>
      <LiveTime>%3</LiveTime>
      <Calibration Type="Energy" EnergyUnits="keV">
        <Equation Model="Polynomial" Form="E = Term0 + Term1*Ch + Term2*Ch^2 + ...">
          <Coefficients>%2</Coefficients>
        </Equation>
      </Calibration>
      <Calibration Type="FWHM" FWHMUnits="keV">
        <Equation Model="Polynomial">
          <Coefficients>1.25 0.031 0.0002</Coefficients>
        </Equation>
      </Calibration>
      <ChannelData>%1</ChannelData>
    </Spectrum>
  </Measurement>
</N42InstrumentData>
)")
        .arg(channelData, energyCoefficients, liveTime, realTime);
}

// A 2011 measurement element with its spectra; spectra are given as complete Spectrum elements.
inline QString Measurement2011(const QString& id, const QString& classCode, const QString& start,
                               const QString& realTime, const QStringList& spectra)
{
    // The %5 has no line break after it because each spectrum element brings its own; an empty
    // list gives a measurement without spectra.
    return QStringLiteral(R"(  <RadMeasurement id="%1">
    <MeasurementClassCode>%2</MeasurementClassCode>
    <StartDateTime>%3</StartDateTime>
    <RealTimeDuration>%4</RealTimeDuration>
%5  </RadMeasurement>
)")
        .arg(id, classCode, start, realTime, spectra.join(QString()));
}

inline QString Spectrum2011(
    const QString& id, const QString& liveTime, const QString& channelData,
    const QString& references = QStringLiteral(
        R"( energyCalibrationReference="EnergyCalibration-1" FWHMCalibrationReference="FWHMCalibration-1")"),
    const QString& compression = QStringLiteral("None"))
{
    // The references follow the closing quote of an attribute directly, so a caller's string must
    // start with a space, as the default does. Passing only one of the two references gives a
    // spectrum without the other calibration.
    return QStringLiteral(
               R"(    <Spectrum id="%1" radDetectorInformationReference="RadDetectorInformation-1"%4>
      <LiveTimeDuration>%2</LiveTimeDuration>
      <ChannelData compressionCode="%5">%3</ChannelData>
    </Spectrum>
)")
        .arg(id, liveTime, channelData, references, compression);
}

// A 2011 file: instrument and detector information, calibrations, then the measurements.
inline QString Edition2011(const QString& measurements,
                           const QString& energyCoefficients = "-1.5 3.01 0.0002 -1.0e-8",
                           const QString& fwhm = "<EnergyValues>100 600 1400</EnergyValues>"
                                                 "<FWHMValues>8.0 40.0 60.0</FWHMValues>")
{
    // The calibration ids here must stay equal to those in the default references of Spectrum2011,
    // or its spectra would point to nothing.
    return QStringLiteral(R"(<?xml version="1.0"?>
<RadInstrumentData xmlns="http://physics.nist.gov/N42/2011/N42"
                   xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
                   n42DocUUID="d72b7fa7-4a20-43d4-b1b2-7e3b8c6620c1">
  <RadInstrumentInformation id="RadInstrumentInformation-1">
    <RadInstrumentManufacturerName>Maker</RadInstrumentManufacturerName>
    <RadInstrumentModelName>Model</RadInstrumentModelName>
    <RadInstrumentClassCode>Spectroscopic Personal Radiation Detector</RadInstrumentClassCode>
  </RadInstrumentInformation>
  <RadDetectorInformation id="RadDetectorInformation-1">
    <RadDetectorCategoryCode>Gamma</RadDetectorCategoryCode>
    <RadDetectorKindCode>NaI</RadDetectorKindCode>
  </RadDetectorInformation>
  <EnergyCalibration id="EnergyCalibration-1">
    <CoefficientValues>%2</CoefficientValues>
  </EnergyCalibration>
  <FWHMCalibration id="FWHMCalibration-1">
    %3
  </FWHMCalibration>
%1</RadInstrumentData>
)")
        .arg(measurements, energyCoefficients, fwhm);
}

// Two measurements of two spectra each.
inline QString TwoByTwo2011()
{
    // The four spectra differ in what they refer to: the second has no FWHM calibration, the third
    // no energy calibration, the first and last have both. The third is packed: "0 4 0 2 9" stands
    // for four zeros, two zeros and a 9, seven channels in all. The last has an id that does not
    // begin with the id of its measurement, so its measurement can be told only by where it
    // stands.
    return Edition2011(
        Measurement2011(
            "RadMeasurement-1", "Foreground", "2011-07-12T14:30:05.25Z", "PT300.5S",
            {Spectrum2011("RadMeasurement-1-Spectrum-1", "PT299.8S", "1 2 3"),
             Spectrum2011("RadMeasurement-1-Spectrum-2", "PT299.7S", "4 5\n6 7",
                          QStringLiteral(R"( energyCalibrationReference="EnergyCalibration-1")"))}) +
        Measurement2011("RadMeasurement-2", "Background", "2011-07-12T15:00:00+03:00", "PT1H",
                        {Spectrum2011("RadMeasurement-2-Spectrum-1", "PT59M59S", "0 4 0 2 9",
                                      QStringLiteral(R"( FWHMCalibrationReference="FWHMCalibration-1")"),
                                      QStringLiteral("CountedZeroes")),
                         Spectrum2011("Background2", "PT10S", "8 8")}));
}

} // namespace n42files
