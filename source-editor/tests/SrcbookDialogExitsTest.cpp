// Every editing dialog of Srcbook, each of its fields changed and the dialog left by every road: the
// change is saved, asked about, refused on its field or kept in the open dialog, never dropped
// without a word.

#include "ActivityDialogs.h"
#include "SettingsDialogs.h"
#include "SourceDialogs.h"
#include "SrcbookLanguage.h"
#include "SrcbookMainForm.h"
#include "SrcbookTestFolder.h"

#include "Clipboard.h"
#include "DialogExits.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace srcbook;
using suite::test::TDialogCase;
using suite::test::TDialogField;

namespace {

// A number box that its check box enables: ticked first, then the box changed by its kind.
TDialogField Checked(const char* box, const char* check, bool beyond = false)
{
    return {box, beyond, [check, beyond](QWidget& field) {
                auto* tick = field.window()->findChild<QCheckBox*>(QString::fromLatin1(check));
                ASSERT_TRUE(tick);
                tick->setChecked(true);
                auto& number = static_cast<QDoubleSpinBox&>(field);
                suite::test::detail::TypeInto(field, beyond ? suite::test::detail::NumberBeyond(number)
                                                            : suite::test::detail::NumberWithin(number));
            }};
}

} // namespace

TEST(SrcbookDialogs, NoRoadOutOfADialogDropsAChangeSilently)
{
    TMemoryClipboard clipboard;
    TSrcbookFolder folder;
    TMainSrcbook window({folder.src}, folder.ini, folder.dir.path());
    window.FirstShow();
    TEtFileFrame* frame = window.ActiveFrame();
    TSourceSet* point = frame->Document().Storage().GetSetByIndex(0);
    const auto rename = [](QWidget& field) {
        auto& list = static_cast<QListWidget&>(field);
        list.item(0)->setText(list.item(0)->text() + QStringLiteral(" 2"));
        list.setFocus();
    };
    const std::vector<TDialogCase> cases = {
        {"add source set",
         [&] { return std::make_unique<TAddSourceSetForm>(*frame, &window); },
         "btnOk",
         nullptr,
         {{"edtSourceSetName"},
          {"cmbActivityUnit"},
          {"chbMaterial"},
          Checked("ceMass", "chbMass"),
          Checked("ceMass", "chbMass", true),
          Checked("ceThickError", "chbThick", true)}},
        {"add source",
         [&] { return std::make_unique<TAddSourceForm>(*frame, point, &window); },
         "btnOk",
         nullptr,
         {{"edtSourceName"}, Checked("ceMass", "chbMass"), Checked("ceMass", "chbMass", true)}},
        {"add nuclide",
         [&] {
             return std::make_unique<TAddNuclideForm>(*frame, point->GetSourceByName(QStringLiteral("R1")),
                                                      &window);
         },
         "btnOk",
         nullptr,
         {{"ceActivity"}, {"ceError"}, {"ceError", true}}},
        {"list",
         [&] {
             return std::make_unique<TListEditForm>(
                 QStringList{QStringLiteral("Point, 10 cm"), QStringLiteral("Petri dish")}, &window);
         },
         "btnOk",
         nullptr,
         {{"ListBox", false, rename}}},
        {"passport properties",
         [&] { return std::make_unique<TfrmPassportProperties>(&window); },
         "btnOk",
         nullptr,
         {{"spedtSigma"}}},
        // The settings take a path when its field is left; the dialog has only Close.
        {"settings",
         [&] { return std::make_unique<TFSettings>(window.Context(), &window); },
         nullptr,
         "btnClose",
         {{"edtSelLibrary"}},
         [&](QDialog& d) {
             return window.Context().Settings.Library ==
                    d.findChild<QLineEdit*>(QStringLiteral("edtSelLibrary"))->text();
         }},
        // The dates of a recalculation are kept for the next one whichever way the dialog is left.
        {"activity recalculation",
         [&] { return std::make_unique<TCalcActivity>(window.Context(), frame, nullptr, nullptr, &window); },
         nullptr,
         "btnExit",
         {{"dtpDateCalc"}},
         [&](QDialog& d) {
             TCalcActivity next(window.Context(), frame, nullptr, nullptr, &window);
             return next.findChild<QDateEdit*>(QStringLiteral("dtpDateCalc"))->date() ==
                    d.findChild<QDateEdit*>(QStringLiteral("dtpDateCalc"))->date();
         }},
    };
    for (TLanguage language : {TLanguage::English, TLanguage::Russian}) {
        TSrcbookLanguage::Instance().SetLanguage(language);
        suite::test::ExpectNoChangeDroppedSilently(cases);
    }
    TSrcbookLanguage::Instance().SetLanguage(TLanguage::English);
}
