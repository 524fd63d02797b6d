#pragma once
// The position and show state of a program's main window between runs, kept as one line of text
// in the program's settings file ("Lumenar.ini" beside the program):
//   [flags,showCmd,minX,minY,maxX,maxY,left,top,right,bottom]
// ten decimal integers, flags and showCmd unsigned, the coordinates signed, no blanks and no line
// end after the closing bracket. The normal rectangle's right and bottom lie one past the window
// (a 640 x 480 window at the origin is 0,0,640,480), the layout of the classic placement record.
// Reading skips blanks, takes the eleven bracket and comma characters as they come without
// comparing them, and stops at the first number that does not read: the fields not read keep
// their values.

#include <QString>

#include <cstdint>
#include <iosfwd>

class QWidget;

struct TPlacementPoint
{
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

struct TPlacementRect
{
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

class WWindowPlacement
{
public:
    static constexpr std::uint32_t WPF_SETMINPOSITION = 1;
    static constexpr std::uint32_t SW_SHOWNORMAL = 1;
    static constexpr std::uint32_t SW_SHOWMINIMIZED = 2;
    static constexpr std::uint32_t SW_SHOWMAXIMIZED = 3;

    // The default placement: flags 0, show normal, no minimized or maximized position (-1, -1),
    // the normal rectangle (0, 0, 639, 479).
    WWindowPlacement();
    // The placement of a window: its normal (restored) geometry and its show state. A top-level
    // window never carries WPF_SETMINPOSITION.
    explicit WWindowPlacement(const QWidget& form);
    virtual ~WWindowPlacement() = default;
    WWindowPlacement(const WWindowPlacement&) = default;
    WWindowPlacement& operator=(const WWindowPlacement&) = default;

    // Gives the window the normal rectangle (its inner area, as the constructor takes it) and the
    // show state. Returns false for a rectangle without area or off every screen (nothing is
    // applied then: the window keeps its default place).
    bool ApplyTo(QWidget& form) const;

    std::uint32_t flags = 0;
    std::uint32_t showCmd = SW_SHOWNORMAL;
    TPlacementPoint ptMinPosition{-1, -1};
    TPlacementPoint ptMaxPosition{-1, -1};
    TPlacementRect rcNormalPosition{0, 0, 639, 479};
};

std::ostream& WriteWindowPlacement(std::ostream& out, const WWindowPlacement& placement);
std::istream& ReadWindowPlacement(std::istream& in, WWindowPlacement& placement);

// The settings-file side: the placement read from file (the default where the file is missing or
// its line breaks off), with showCmd set to show-normal, the start-up show command of every
// program; nothing when the file cannot be read.
bool ReadPlacementFile(const QString& file, WWindowPlacement& placement);
// The settings file of a program (fileName, "Lumenar.ini"): beside the program when it can be
// written there, otherwise in the user's config folder. When that folder cannot be made either,
// the file beside the program (read, and written when it can be), or empty when there is none:
// the placement is then neither read nor kept. problem tells why when the config folder failed.
QString GeneratorSettingsFile(const QString& programFolder, const QString& fileName, QString* problem = nullptr);
// Writes the line to file (a whole new file, replaced by rename; nothing when the file holds it
// already). Returns false when the file cannot be written; the old file then stays as it was.
bool WritePlacementFile(const QString& file, const WWindowPlacement& placement);
