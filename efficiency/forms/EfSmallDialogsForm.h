#pragma once
// The small windows of Dovazovizi: the replace-or-add question, the about box, the material editor
// of the lines tree, and the dialogs through which the session and the calculation driver ask.

#include "DovazCalcDriver.h"
#include "DovazSession.h"

#include <QDialog>
#include <QStyledItemDelegate>

#include <functional>

class QLabel;
class QTextEdit;
class QPushButton;

namespace dovaz {

// "Attention": nuclide already in a section: Replace (6), Add (7, the default) or Cancel (2).
class TFrmReplaceSect : public QDialog
{
    Q_OBJECT
public:
    TFrmReplaceSect(const QString& language, QWidget* parent = nullptr);
    // Shows the question modally: 6 Replace, 7 Add, 2 Cancel (also for the close box).
    int Show(const QString& name, const QString& sname);
    QString Message() const;

private:
    bool FRussian;
    QLabel* lblMessage;
};

// "About": the version, the maker's web address (opened only as an http or https address) and the
// change log behind "Changelog".
class TFrmAbout : public QDialog
{
    Q_OBJECT
public:
    // fileVersion "a.b.c.d"; webAddress from the settings (may be empty).
    TFrmAbout(const QString& language, const QString& fileVersion, const QString& webAddress,
              QWidget* parent = nullptr);
    bool ChangelogShown() const;
    // What a click on the address does: true when it was handed to the system's browser.
    bool OpenAddress();
    // Opens the address (replaceable in tests); the default uses the system's browser.
    std::function<bool(const QUrl&)> OpenUrl;

private:
    QString FAddress;
    QTextEdit* redtChangelog;
    QPushButton* btnLog;
};

// The in-place editor of the material column of the lines tree: an editable list of the
// database's material names ("not essential" first). Enter commits, Delete empties the text; the
// committed text goes to the model as the cell's edit value.
class TLinesMaterialDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TLinesMaterialDelegate(const TDovazSession& session, QObject* parent = nullptr);
    // The text the editor starts with for a cell (the short name of the section's material in the
    // interface language); the cell's display text when not set.
    std::function<QString(const QModelIndex&)> CurrentMaterial;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const TDovazSession& FSession;
};

// The calculation driver's questions asked through the warning and replace windows.
class TDovazCalcQuestions : public ICalcQuestions
{
public:
    TDovazCalcQuestions(QWidget* parent, const TDovazSession& session) : FParent(parent), FSession(session) {}
    std::optional<double> AskWeight() override;
    std::optional<double> AskVolume() override;
    TGeometryAnswer AskGeometry(bool& alwaysShow) override;
    bool AskMissingGeometry(bool& alwaysShow) override;
    TReplaceAnswer AskReplace(const QString& nuclide, const QString& sectionName) override;

private:
    QWidget* FParent;
    const TDovazSession& FSession;
};

// The session's dialogs that are not file dialogs: the entry's properties (the properties window
// in its entry mode). The main window's file dialogs derive from it.
class TDovazDialogs : public IDovazDialogs
{
public:
    TDovazDialogs(QWidget* parent, TDovazSession& session) : FParent(parent), FSession(session) {}
    bool EntryProperties(TEffEntry& entry) override;

private:
    QWidget* FParent;
    TDovazSession& FSession;
};

} // namespace dovaz
