#pragma once
// The .src file type for the desktop: a freedesktop MIME type (application/x-etalons-source,
// glob *.src) and a desktop entry "Srcbook" that opens such files with the program. Written only
// when the user asks for it (Srcbook --register-association), never on an ordinary start, into
// the user's data folder ($XDG_DATA_HOME, else ~/.local/share); the desktop's caches are then
// refreshed when their tools are installed.

#include <QString>

namespace srcbook {

inline const QString EtalonsMimeType = QStringLiteral("application/x-etalons-source");

struct TAssociationFiles
{
    QString MimePackage; // <data>/mime/packages/srcbook-etalons.xml
    QString DesktopEntry; // <data>/applications/srcbook.desktop
};

// The files of the association under a data folder.
TAssociationFiles AssociationFiles(const QString& dataHome);
// The user's data folder.
QString UserDataHome();
// Writes both files for the program (each through a temporary file); the error text, empty on
// success. refreshCaches runs update-mime-database and update-desktop-database when present.
QString RegisterAssociation(const QString& programPath, const QString& dataHome, bool refreshCaches = true);

} // namespace srcbook
