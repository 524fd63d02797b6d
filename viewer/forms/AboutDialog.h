#pragma once
// The about box: the program's logo and name, its version (the suite's four numbers) and the
// suite's address.

#include <QDialog>

class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    // FileVersion: the program's version string ("2.3.0.41"); the box shows its four numbers.
    explicit TfrmAbout(const QString& FileVersion, QWidget* Parent = nullptr);
    QString VersionText() const;

private:
    QString FVersion;
};

// The program's version string: the suite's one version (cmake/SuiteVersion.cmake).
QString PeakviewFileVersion();
