#pragma once
// Result codes and the error type of the photon data readers, and the folders the data lie in.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace transport {

// The libraries' Prepare result codes for photon data problems (their texts belong to the callers).
enum PhotonDataCode : int
{
    DataReady = 0,
    DataMemoryError = 1,    // "Memory allocation error."
    DataXcomMissing = 2,    // attenuat.bin or masses.bin cannot be read, or is damaged
    DataGlecsMissing = 3,   // a glecsNNN.dat needed cannot be read, or is damaged
    DataEccbindxMissing = 4 // eccbindx.bin cannot be read, or is damaged
};

// A data file that is missing or damaged. Code() is one of PhotonDataCode; what() names the file and
// what was wrong with it.
class EPhotonDataError : public std::runtime_error
{
public:
    EPhotonDataError(int code, const std::string& message) : std::runtime_error(message), FCode(code) {}
    int Code() const { return FCode; }

private:
    int FCode;
};

// The three data folders: <root>/XCOM, <root>/ECCBINDX and <root>/GLECS.
struct PhotonDataFolders
{
    std::filesystem::path Xcom;
    std::filesystem::path Eccbindx;
    std::filesystem::path Glecs;

    static PhotonDataFolders UnderRoot(const std::filesystem::path& libRoot);
    // LIB beside the running program (the folder of /proc/self/exe).
    static PhotonDataFolders BesideProgram();
};

} // namespace transport
