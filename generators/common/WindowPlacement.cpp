#include "WindowPlacement.h"

#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QSaveFile>
#include <QWidget>

#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>

WWindowPlacement::WWindowPlacement() = default;

WWindowPlacement::WWindowPlacement(const QWidget& form)
{
    const Qt::WindowStates state = form.windowState();
    if (state & Qt::WindowMinimized)
        showCmd = SW_SHOWMINIMIZED;
    else if (state & Qt::WindowMaximized)
        showCmd = SW_SHOWMAXIMIZED;
    else
        showCmd = SW_SHOWNORMAL;
    const QRect normal = form.normalGeometry().isValid() ? form.normalGeometry() : form.geometry();
    rcNormalPosition = {normal.left(), normal.top(), normal.left() + normal.width(),
                        normal.top() + normal.height()};
    flags &= ~WPF_SETMINPOSITION;
}

bool WWindowPlacement::ApplyTo(QWidget& form) const
{
    const std::int64_t width = std::int64_t{rcNormalPosition.Right} - rcNormalPosition.Left;
    const std::int64_t height = std::int64_t{rcNormalPosition.Bottom} - rcNormalPosition.Top;
    if (width <= 0 || height <= 0)
        return false;
    // The rectangle is the window's inner area, as the placement of a form takes it; it is given
    // back as the inner area too (a frame position here would move the window down by its title
    // bar at every start). A rectangle off every screen leaves the form where its design puts it.
    const QRect inner(rcNormalPosition.Left, rcNormalPosition.Top, static_cast<int>(std::min<std::int64_t>(width, 1 << 20)),
                      static_cast<int>(std::min<std::int64_t>(height, 1 << 20)));
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(inner);
    if (!onScreen)
        return false;
    // A form of fixed size keeps its size; only its position is taken.
    if (form.minimumSize() == form.maximumSize())
        form.setGeometry(QRect(inner.topLeft(), form.size()));
    else
        form.setGeometry(inner);
    Qt::WindowStates state = form.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (showCmd == SW_SHOWMINIMIZED)
        state |= Qt::WindowMinimized;
    else if (showCmd == SW_SHOWMAXIMIZED)
        state |= Qt::WindowMaximized;
    form.setWindowState(state);
    return true;
}

std::ostream& WriteWindowPlacement(std::ostream& out, const WWindowPlacement& p)
{
    out << '[' << p.flags << ',' << p.showCmd << ',' << p.ptMinPosition.X << ',' << p.ptMinPosition.Y << ','
        << p.ptMaxPosition.X << ',' << p.ptMaxPosition.Y << ',' << p.rcNormalPosition.Left << ','
        << p.rcNormalPosition.Top << ',' << p.rcNormalPosition.Right << ',' << p.rcNormalPosition.Bottom
        << ']';
    return out;
}

namespace {

// One separator character, then one number into field; a number that does not read leaves field
// as it was and puts the stream in its failed state.
template <typename T> void ReadItem(std::istream& in, T& field)
{
    char separator = 0;
    if (!(in >> separator))
        return;
    T value{};
    if (in >> value)
        field = value;
}

} // namespace

std::istream& ReadWindowPlacement(std::istream& in, WWindowPlacement& p)
{
    ReadItem(in, p.flags);
    ReadItem(in, p.showCmd);
    ReadItem(in, p.ptMinPosition.X);
    ReadItem(in, p.ptMinPosition.Y);
    ReadItem(in, p.ptMaxPosition.X);
    ReadItem(in, p.ptMaxPosition.Y);
    ReadItem(in, p.rcNormalPosition.Left);
    ReadItem(in, p.rcNormalPosition.Top);
    ReadItem(in, p.rcNormalPosition.Right);
    ReadItem(in, p.rcNormalPosition.Bottom);
    char closing = 0;
    if (in)
        in >> closing;
    return in;
}

bool ReadPlacementFile(const QString& file, WWindowPlacement& placement)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    std::istringstream in(f.readAll().toStdString());
    in.imbue(std::locale::classic());
    ReadWindowPlacement(in, placement);
    placement.showCmd = WWindowPlacement::SW_SHOWNORMAL;
    return true;
}

bool WritePlacementFile(const QString& file, const WWindowPlacement& placement)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    WriteWindowPlacement(out, placement);
    const std::string text = out.str();
    // Kept as the window moves: a file that holds the line already is left alone.
    QFile held(file);
    if (held.open(QIODevice::ReadOnly) && held.readAll() == QByteArray::fromStdString(text))
        return true;
    held.close();
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        return false;
    return f.commit();
}

QString GeneratorSettingsFile(const QString& programFolder, const QString& fileName, QString* problem)
{
    const QString beside = QDir(programFolder).filePath(fileName);
    QString user;
    try {
        user = QDir(UserConfigDir()).filePath(fileName);
    } catch (const EPathError& e) {
        if (problem)
            *problem = QString::fromUtf8(e.what());
    }
    const QFileInfo info(beside);
    // An existing user copy wins over a program folder that holds none.
    if (!user.isEmpty() && QFileInfo::exists(user) && !info.exists())
        return user;
    if (info.exists() ? info.isFile() && info.isWritable() : QFileInfo(programFolder).isWritable())
        return beside;
    if (!user.isEmpty())
        return user;
    return info.isFile() ? beside : QString();
}
