#pragma once
// The detector editor's command line: the modelling program names the records to open and whether
// they may be edited.
//
//   Bovral DN=3 DT="HPGe 1" DE=0 CN=1 CE=1 AN=2
//
// DN, CN, AN: the detector, collimator or analyzer number; DT, CT, AT: its name (the record must have
// both); DE, CE, AE: 0 for view only, any other number for editable. Each argument is one key=value
// word (a name in double quotes may hold blanks; the quotes are removed); a key counts only at the
// start of a word, so a folder or a name that holds "CN=" is not taken for a key. A number is
// read as far as its digits go ("12abc" is 12, no digits give 0, which no record has). The first
// word with a key counts.

#include <QString>
#include <QStringList>

#include <array>

namespace bovral {

struct TRequestedRecord
{
    int Number = -1; // -1: not requested (a new default record)
    QString Name;    // empty: by number alone
    int Editable = 1;
};

struct TBovralCommandLine
{
    TRequestedRecord Detector, Collimator, Analyzer;
    bool AnyRequested() const { return Detector.Number != -1 || Collimator.Number != -1 || Analyzer.Number != -1; }
};

// arguments: the program's arguments without the program itself.
TBovralCommandLine ParseCommandLine(const QStringList& arguments);

} // namespace bovral
