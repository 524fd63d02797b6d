#pragma once
// The settings dialog (library file, nuclide database, materials database: each choice is applied
// and checked when the field is left or a file is picked, never on every keystroke), the passport
// properties dialog (the file's confidence level) and the about box.

#include "LEtalons.h"
#include "SrcbookContext.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QSpinBox;

namespace srcbook {

// Connects a reference database named by its file or link. A link file that exists but does not
// connect is offered to the link editor (owned by owner) once, then tried again; with sayFailure
// what still does not connect is reported. True when connected.
bool ConnectReferenceData(TReferenceData& data, const QString& file, bool (TReferenceData::*open)(const QString&),
                          QWidget* owner, bool sayFailure);

class TFSettings final : public QDialog
{
    Q_OBJECT
public:
    TFSettings(TSrcbookContext& context, QWidget* owner);
    // Applies the three fields as if each had been left (tests call it after typing).
    void ApplyAll();
    bool LibraryMarked() const;
    bool IsotroveMarked() const;
    bool MaterialsMarked() const;

private:
    void ApplyLibrary();
    void ApplyIsotrove();
    void ApplyMaterials();
    // Connects the database the field names when it changed or is not connected, and marks it.
    void ApplyDatabase(QLineEdit* edit, QLabel* image, QString& setting, bool connected,
                       bool (TReferenceData::*open)(const QString&));
    static void MarkSetting(bool ok, QLabel* warning, QLineEdit* edit);

    TSrcbookContext& FContext;
    QLineEdit* edtSelLibrary;
    QLineEdit* edtSelIsotrove;
    QLineEdit* edtSelMaterials;
    QLabel* imgLibrary;
    QLabel* imgIsotrove;
    QLabel* imgMaterials;
};

class TfrmPassportProperties final : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPassportProperties(QWidget* owner = nullptr);
    QSpinBox* Sigma() const { return spedtSigma; }

private:
    QSpinBox* spedtSigma;
};

// Shows the dialog with the storage's Sigma; on Ok stores the value and reports true.
bool ShowPassportProperties(TSourceStorage& storage, QWidget* owner);

class TFrmAbout final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget* owner);
};

int ExecuteSettings(TSrcbookContext& context, QWidget* owner);

} // namespace srcbook
