#pragma once
// The abstract multichannel analyser that an analysis configuration can refer to. It fixes the
// state and operations a concrete analyser provides; the shared library holds no concrete one
// (the acquisition device layer of the viewer does). Every operation is pure virtual.

#include <QString>
#include <QVariant>

#include <cstdint>

enum TAcqMode : std::uint8_t
{
    amUnlimit, // no preset limit
    amLive,    // to a preset live time
    amReal     // to a preset real time
};

// One member per operation that can fail.
enum TMCAError : std::uint8_t
{
    erCheck,
    erClear,
    erGetBufferSize,
    erGetAmp,
    erGetLiveTime,
    erGetLLD,
    erGetMode,
    erGetPresetLiveTime,
    erGetPresetRealTime,
    erGetRealTime,
    erGetSpectrData,
    erGetULD,
    erGetIntegral,
    erReset,
    erRun,
    erSetBufferSize,
    erSetAmp,
    erSetLiveTime,
    erSetLLD,
    erSetMode,
    erSetPresetLiveTime,
    erSetPresetRealTime,
    erSetRealTime,
    erSetSpectrData,
    erSetULD,
    erStop,
    erSetParameter
};

// A set of TMCAError: bit i is member i.
class TMCAErrors
{
public:
    static constexpr int MemberCount = erSetParameter + 1;

    constexpr TMCAErrors() = default;
    constexpr TMCAErrors(std::initializer_list<TMCAError> members)
    {
        for (TMCAError m : members)
            Include(m);
    }

    constexpr bool Contains(TMCAError m) const { return (FBits & Bit(m)) != 0; }
    constexpr void Include(TMCAError m) { FBits |= Bit(m); }
    constexpr void Exclude(TMCAError m) { FBits &= ~Bit(m); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr void Clear() { FBits = 0; }
    constexpr std::uint32_t Bits() const { return FBits; }
    constexpr bool operator==(const TMCAErrors&) const = default;

private:
    static constexpr std::uint32_t Bit(TMCAError m) { return std::uint32_t{1} << m; }
    std::uint32_t FBits = 0;
};

class TCommonMCA
{
public:
    virtual ~TCommonMCA() = default;
    TCommonMCA(const TCommonMCA&) = delete;
    TCommonMCA& operator=(const TCommonMCA&) = delete;

    // State, read-only except ZeroShift; a concrete analyser keeps it current.
    TMCAErrors Errors() const { return FErrors; } // operations failed since the last ClearErrors
    void* Buffer() const { return FBuffer; }      // the analyser's spectrum buffer
    bool InRun() const { return FInRun; }
    const QString& Descr() const { return FDescr; }
    std::uint32_t Cookie() const { return FCookie; }
    int LiveTime() const { return FLiveTime; }
    int RealTime() const { return FRealTime; }
    int BufferSize() const { return FBufferSize; }
    int ZeroShift() const { return FZeroShift; }
    void SetZeroShift(int value) { FZeroShift = value; }
    std::uint32_t Loading() const { return FLoading; }
    double CurrentDeadTime() const { return FCurrentDeadTime; }
    double LoadingIn() const { return FLoadingIn; }
    bool MCAReadOnly() const { return GetMCAReadOnly(); }

    // Operations. Units and meaning belong to the concrete analyser.
    virtual bool GetMCAReadOnly() const = 0;
    virtual void ClearErrors() = 0;
    virtual int GetLLD() = 0; // lower level discriminator
    virtual int GetULD() = 0; // upper level discriminator
    virtual int GetAmp() = 0; // amplifier setting
    virtual TAcqMode GetMode() = 0;
    virtual int GetLiveTime() = 0;
    virtual int GetRealTime() = 0;
    virtual double GetCurrentDeadTime() = 0;
    virtual int GetPresetLiveTime() = 0;
    virtual int GetPresetRealTime() = 0;
    virtual int GetBufferSize() = 0;
    virtual int GetData() = 0;
    virtual long double GetIntegral() = 0;
    virtual void GetState() = 0;
    virtual bool Check() = 0;
    virtual void Run() = 0;
    virtual void Stop() = 0;
    virtual void Clear() = 0;
    virtual void Reset() = 0;
    virtual void SetLLD(int value) = 0;
    virtual void SetULD(int value) = 0;
    virtual void SetAmp(int value) = 0;
    virtual void SetMode(TAcqMode value) = 0;
    virtual void SetLiveTime(int value) = 0;
    virtual void SetRealTime(int value) = 0;
    virtual void SetPresetLiveTime(int value) = 0;
    virtual void SetPresetRealTime(int value) = 0;
    virtual void SetBufferSize(int value) = 0;
    virtual void SetData(void* data) = 0;
    virtual bool SupportParameter(const QString& parName) = 0;
    virtual void SetParameter(const QString& parName, const QVariant& parValue) = 0;
    virtual QVariant GetParameter(const QString& parName) = 0;

protected:
    TCommonMCA() = default;

    TMCAErrors FErrors;
    void* FBuffer = nullptr;
    bool FInRun = false;
    QString FDescr;
    std::uint32_t FCookie = 0;
    int FLiveTime = 0;
    int FRealTime = 0;
    int FBufferSize = 0;
    int FZeroShift = 0;
    std::uint32_t FLoading = 0;
    double FCurrentDeadTime = 0;
    double FLoadingIn = 0;
};
