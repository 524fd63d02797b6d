// photondata: writes the photon data files of the transport engine into <out>:
//   XCOM/attenuat.bin, XCOM/masses.bin, ECCBINDX/eccbindx.bin, GLECS/glecs001.dat .. glecs100.dat
// from the XCOM tables of pymca-data (--attdata), EPDL97/EADL (--epdl) and xraylib.
#include "AtomicData.h"
#include "PhotonFiles.h"
#include "XcomTables.h"

#include "GlecsFile.h"

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Exit code 2 marks a wrong command line, 1 a failed run and 0 success.
int Usage()
{
    std::cerr << "usage: photondata --attdata <pymca attdata folder> --epdl <pymca EPDL97 folder> --out <LIB "
                 "folder>\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path attdata, epdl, out;
    // Options come as key and value pairs in any order; if one is repeated, the last value counts.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--attdata")
            attdata = argv[i + 1];
        else if (key == "--epdl")
            epdl = argv[i + 1];
        else if (key == "--out")
            out = argv[i + 1];
        else
            return Usage();
    }
    // The program name plus whole pairs make argc odd, 7 for the three options. An even argc means
    // a key without its value, which the loop never looked at.
    if (argc % 2 == 0 || attdata.empty() || epdl.empty() || out.empty())
        return Usage();

    const auto start = std::chrono::steady_clock::now();
    try {
        const std::vector<double> extras = photondata::ReadExtraEnergies(attdata / "EGRID.TXT");
        std::vector<photondata::XcomElement> xcom;
        // Ascending Z matters: WriteAttenuation takes the first element as hydrogen and writes the
        // rest by position.
        for (int Z = 1; Z <= 100; ++Z)
            xcom.push_back(photondata::ReadXcomElement(attdata, Z, extras));
        const photondata::AtomicData atoms(epdl);

        // All XCOM tables are read before the first write, so a bad one changes no output. An
        // error from here on leaves the files already written in place.
        photondata::WriteAttenuation(out / "XCOM" / "attenuat.bin", xcom);
        photondata::WriteMasses(out / "XCOM" / "masses.bin", atoms);
        photondata::WriteBindings(out / "ECCBINDX" / "eccbindx.bin", atoms);
        for (const auto& element : xcom)
            photondata::WriteGlecs(out / "GLECS" / transport::GlecsFileName(element.Z), element, atoms);
    } catch (const std::exception& e) {
        std::cerr << "photondata: error: " << e.what() << "\n";
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Three binary files and 100 scattering files make 103.
    std::cout << "photondata: 103 files written to " << out.string() << " in " << seconds << " s\n";
    return 0;
}
