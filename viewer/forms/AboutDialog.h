#pragma once
// The about box: the program's logo and name, its version (major.minor) and the suite's address.

#include <QDialog>

class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    // FileVersion: the program's version string ("2.3.0.41"); the box shows major.minor.
    explicit TfrmAbout(const QString& FileVersion, QWidget* Parent = nullptr);
    QString VersionText() const;

private:
    QString FVersion;
};

// The program's version string, set by the build.
QString PeakviewFileVersion();
