#pragma once
// The calculation of efficiency sections from the measured lines: the engine computes the lines'
// efficiencies for one calibration source, for lines chosen by hand with a given activity, or for
// a source the spectrum program declared; its result codes are answered with messages and
// questions; the computed lines then become new sections of the document, one per nuclide, named
// "[detector;geometry;source]", with the corrections in force applied to them too.
//
// Questions go through ICalcQuestions; its default answers ask through MessageBox where a yes/no
// answer is enough and cancel where a value is needed.

#include "UEffRegTypes.h"

#include <QString>

#include <optional>
#include <vector>

namespace dovaz {

class TDovazSession;

enum class TCalcType { CAutomatically, CManually, CDeclare };

class ICalcQuestions {
public:
    virtual ~ICalcQuestions() = default;
    enum class TGeometryAnswer { FromSpectrum, FromSourceFile, Cancel };
    enum class TReplaceAnswer { Replace, Add, Cancel };
    // A per-mass activity and no sample weight: the weight in g (above 0), or nothing to cancel.
    virtual std::optional<double> AskWeight();
    // A per-volume activity and no sample volume: the volume in litres (above 0), or nothing.
    virtual std::optional<double> AskVolume();
    // The source set's geometry differs from the measurement's; alwaysShow: ask again next time.
    virtual TGeometryAnswer AskGeometry(bool& alwaysShow);
    // The source set names no geometry: true to take the measurement's; alwaysShow as above.
    virtual bool AskMissingGeometry(bool& alwaysShow);
    // The document has a section of this nuclide and name already.
    virtual TReplaceAnswer AskReplace(const QString& nuclide, const QString& sectionName);
    // The true-coincidence file has no block for the section's detector and geometry: true to go
    // on without the correction.
    virtual bool AskContinueWithoutCorrection();
};

class TCalcDriver {
public:
    TCalcDriver(TDovazSession& session, ICalcQuestions& questions) : FSession(session), FQuestions(&questions) {}
    void SetQuestions(ICalcQuestions& questions) { FQuestions = &questions; }

    // The answer about a source geometry that differs from the measurement's, kept until the
    // program ends: 0 the measurement's and ask again, 1 the set's and ask again, 2 the
    // measurement's without asking, 3 the set's without asking.
    int DiffGeometry = 0;
    // The source name of manual and declared calculations.
    QString ManualySourceName;

    // The sources tree's source: the set and the source; true when sections were built.
    bool CalcFromSource(const QString& setName, const QString& sourceName);
    // Lines chosen by hand (measured lines of the document) with the activity, its uncertainty (%)
    // and the attestation date of the settings; lines without a nuclide name take identification.
    // relative: the sections form new relative groups.
    bool CalcManually(const std::vector<effreg::TNuclLine*>& chosen, const QString& identification, bool relative);
    // The measured lines of ManualySourceName (lines without a name are given it).
    bool CalcDeclared();
    // Every declared set's first source with its first nuclide's activity; one undo step. Sets
    // without a source or a source without nuclides are passed over.
    bool CalcDeclaredNuclides();

    // What the last call built, in order (section numbers).
    const std::vector<int>& BuiltSections() const { return FBuilt; }

private:
    struct TRun;
    bool Run(TCalcType type, const QString& setName, const QString& sourceName,
             const std::vector<effreg::TNuclLine*>& chosen, const QString& identification, bool relative);
    bool BuildSections(TRun& run);

    TDovazSession& FSession;
    ICalcQuestions* FQuestions;
    std::vector<int> FBuilt;
};

} // namespace dovaz
