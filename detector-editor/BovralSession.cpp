/*
 * Runs the editor's session: one model holds the detector, collimator and analyzer, and each kind
 * has its own state with number, name and the Editable, Modified and SaveEnabled flags. Create has
 * to succeed before records are loaded, saved or imported, since it makes the databases and the
 * library they use; FirstActivation then shows what startup gathered. Edits are refused in a
 * section that is not editable, otherwise they change the model and end in MarkModified.
 * Exceptions from databases and files are caught here and become messages and return values, and
 * Changed is emitted when the state has changed.
 */
#include "BovralSession.h"

#include "BovralInFile.h"
#include "MessageBox.h"

#include <QDir>

#include <algorithm>

namespace bovral {

namespace {

// The missing components an import names one by one; the others are counted in one more message.
constexpr qsizetype MostMissingMessages = 10;

struct TKindTexts
{
    TText Discard;          // the question before a load or closing
    TText DiscardForNew;    // before "Создать" (the detector and collimator texts keep their blank)
    TText NotFoundNamed;    // a requested record that is not there: %1 number, %2 name
    TText NotFound;         // %1 number
    TText ViewOnly;         // a loaded record with results
    TText DeleteQuestion;   // %1 name
};

// Each set is built once, on first use, and holds both languages, so the choice of language is
// made when a text is shown. Any kind but the detector and collimator gets the analyzer's set.
const TKindTexts& Texts(TRecordKind kind)
{
    static const TKindTexts detector{
        {"Последние изменения параметров детектора будут утеряны.\nПродолжить ?",
         "The latest changes of the detector will be lost.\nContinue ?"},
        {"Последние изменения параметров детектора будут утеряны.\n Продолжить ?",
         "The latest changes of the detector will be lost.\n Continue ?"},
        {"Детектор №%1 \"%2\" не найден.\nЗагружен детектор по умолчанию.",
         "Detector No. %1 \"%2\" not found.\nThe default detector is loaded."},
        {"Детектор №%1 не найден.\nЗагружен детектор по умолчанию.",
         "Detector No. %1 not found.\nThe default detector is loaded."},
        {"Для выбранного детектора имеются расчеты.\nИзменение его параметров невозможно.\nДетектор будет открыт в "
         "режиме просмотра.",
         "The selected detector has results.\nIts parameters cannot be changed.\nThe detector opens for viewing."},
        {"Удалить детектор %1?", "Delete the detector %1?"}};
    static const TKindTexts collimator{
        {"Последние изменения параметров коллиматора будут утеряны.\nПродолжить ?",
         "The latest changes of the collimator will be lost.\nContinue ?"},
        {"Последние изменения параметров коллиматора будут утеряны.\n Продолжить ?",
         "The latest changes of the collimator will be lost.\n Continue ?"},
        {"Коллиматор №%1 \"%2\" не найден.\nЗагружен коллиматор по умолчанию.",
         "Collimator No. %1 \"%2\" not found.\nThe default collimator is loaded."},
        {"Коллиматор №%1 не найден.\nЗагружен коллиматор по умолчанию.",
         "Collimator No. %1 not found.\nThe default collimator is loaded."},
        {"Для выбранного коллиматора имеются расчеты.\nИзменение его параметров невозможно.\nКоллиматор будет "
         "открыт в режиме просмотра.",
         "The selected collimator has results.\nIts parameters cannot be changed.\nThe collimator opens for "
         "viewing."},
        {"Удалить коллиматор %1?", "Delete the collimator %1?"}};
    static const TKindTexts analyzer{
        {"Последние изменения параметров анализатора будут утеряны.\nПродолжить ?",
         "The latest changes of the analyzer will be lost.\nContinue ?"},
        {"Последние изменения параметров анализатора будут утеряны.\nПродолжить ?",
         "The latest changes of the analyzer will be lost.\nContinue ?"},
        {"Анализатор №%1 \"%2\" не найден.\nЗагружен анализатор по умолчанию.",
         "Analyzer No. %1 \"%2\" not found.\nThe default analyzer is loaded."},
        {"Анализатор №%1 не найден.\nЗагружен анализатор по умолчанию.",
         "Analyzer No. %1 not found.\nThe default analyzer is loaded."},
        {"Для выбранного анализатора имеются расчеты.\nИзменение его параметров невозможно.\nАнализатор будет "
         "открыт в режиме просмотра.",
         "The selected analyzer has results.\nIts parameters cannot be changed.\nThe analyzer opens for viewing."},
        {"Удалить анализатор %1?", "Delete the analyzer %1?"}};
    switch (kind) {
    case TRecordKind::Detector:
        return detector;
    case TRecordKind::Collimator:
        return collimator;
    default:
        return analyzer;
    }
}

// Startup loading, the messages about records not found and the questions at closing follow this
// order.
constexpr TRecordKind Kinds[] = {TRecordKind::Detector, TRecordKind::Collimator, TRecordKind::Analyzer};

TRecordKind KindOf(TSection section)
{
    switch (section) {
    case TSection::Detector:
        return TRecordKind::Detector;
    case TSection::Collimator:
        return TRecordKind::Collimator;
    default:
        return TRecordKind::Analyzer;
    }
}

} // namespace

// Only parses the arguments and notes which record each section was asked for, a Number of -1
// meaning none. Opening the databases is left to Create, which can report a failure.
TBovralSession::TBovralSession(QString programFolder, const QStringList& arguments, TBovralLanguage& language,
                               QObject* parent)
    : QObject(parent), FProgramFolder(std::move(programFolder)), FCommandLine(ParseCommandLine(arguments)),
      FLanguage(language)
{
    FSections[Index(TRecordKind::Detector)].Requested = FCommandLine.Detector;
    FSections[Index(TRecordKind::Collimator)].Requested = FCommandLine.Collimator;
    FSections[Index(TRecordKind::Analyzer)].Requested = FCommandLine.Analyzer;
}

TBovralSession::~TBovralSession() = default;

// The steps depend on each other: the library is read from the opened databases, the defaults need
// the library, and the requested records are loaded over the defaults, so a section whose record
// is not found still has values. False means that the databases or the library could not be
// opened, and the user has been told; a requested record that fails to load does not stop the
// start.
bool TBovralSession::Create()
{
    try {
        FDatabases = std::make_unique<TBovralDatabases>(TBovralDatabases::Open(FProgramFolder));
    } catch (const EOpenError& e) {
        const QString base = SuiteSchema::Schema(e.Base).BaseName;
        // The case is told by the wording of the exception's message, so a change to that wording
        // would turn this into the "not found" text.
        const bool empty = QString::fromUtf8(e.what()).contains(QStringLiteral("is empty"));
        const QString text = empty ? T(Msg::MaterialsEmpty) : T(Msg::DatabaseMissing).arg(base);
        // Where it was looked for: the link and the file it names, or the folder without the link.
        QString where = QString::fromUtf8(e.what());
        // Three cases: no link file at all, a link that names an absent file, and anything else,
        // which keeps the exception's own text. The arg with two values fills both places in one
        // pass, so a "%1" inside a path is not taken for a placeholder.
        if (e.Missing && e.LinkFile.isEmpty())
            where = T(Msg::NoLink).arg(QDir::toNativeSeparators(e.LinkFolder), base);
        else if (e.Missing && !e.DataSource.isEmpty())
            where = T(Msg::NoDatabaseFile).arg(QDir::toNativeSeparators(e.LinkFile), QDir::toNativeSeparators(e.DataSource));
        MessageBox::Error(T(Msg::CaptionError), text + QStringLiteral("\n\n") + where);
        return false;
    }
    try {
        FLibrary = std::make_unique<MatLibrary>(FDatabases->Of(SuiteSchema::TSuiteBase::Materials));
    } catch (const std::exception& e) {
        MessageBox::Error(T(Msg::CaptionError), QString::fromUtf8(e.what()));
        return false;
    }
    // Assigned, not appended, so it has to come before NewRecord, which adds the default materials
    // it misses to the same list while the first activation is still to come.
    FStartWarnings = FLibrary->Warnings();
    for (TRecordKind kind : Kinds)
        NewRecord(kind);
    // Replaces the defaults only in the sections named on the command line. A load that finds
    // nothing leaves Found unset, and FirstActivation reports it later; an exception is kept as a
    // start warning and the next kind is still tried.
    for (TRecordKind kind : Kinds) {
        TSectionState& s = FSections[Index(kind)];
        if (s.Requested.Number == -1)
            continue;
        bool hasResults = false;
        try {
            if (const auto report =
                    LoadRecord(*FDatabases, kind, s.Requested.Number, s.Requested.Name, *FLibrary, FModel)) {
                s.Found = true;
                s.Number = s.Requested.Number;
                s.Name = report->Name;
                FStartWarnings << report->Warnings;
                // A record with results is never edited, whatever the command line allows.
                hasResults = RecordMarks(*FDatabases, kind, s.Number).Any();
            }
        } catch (const std::exception& e) {
            FStartWarnings << QString::fromUtf8(e.what());
        }
        // Both conditions must hold: the command line allows editing and no results were found for
        // the record. A requested record that was not found leaves the default values under the
        // same command line setting.
        s.Editable = s.Requested.Editable != 0 && !hasResults;
    }
    for (TSectionState& s : FSections) {
        s.Modified = false;
        s.SaveEnabled = false;
    }
    emit Changed();
    return true;
}

// The layout is worked out at every call, but the fit and the messages happen only at the first.
// Without a requested record the layout is returned as it was constructed.
TPageLayout TBovralSession::FirstActivation()
{
    TPageLayout layout;
    if (!FCommandLine.AnyRequested()) {
        if (!FFirstActivationDone)
            ShowWarnings(FStartWarnings);
        FFirstActivationDone = true;
        return layout;
    }
    layout.Detector = FCommandLine.Detector.Number != -1;
    layout.Collimator = FCommandLine.Collimator.Number != -1;
    layout.Analyzer = FCommandLine.Analyzer.Number != -1;
    // The first requested page in the order detector, collimator, analyzer is selected: with a
    // collimator and an analyzer requested it is the collimator.
    layout.Selected = layout.Detector     ? TRecordKind::Detector
                      : layout.Collimator ? TRecordKind::Collimator
                                          : TRecordKind::Analyzer;
    if (FFirstActivationDone)
        return layout;
    // Set before any message box opens, so a further activation while one is on screen gets the
    // layout alone and does not repeat the messages.
    FFirstActivationDone = true;
    if (layout.Collimator)
        FitCollimator();
    for (TRecordKind kind : Kinds) {
        const TSectionState& s = Section(kind);
        if (s.Requested.Number == -1 || s.Found)
            continue;
        const TKindTexts& t = Texts(kind);
        // The number is put in first and the name last, so a percent sign followed by a digit in a
        // name is not replaced by the number.
        const QString text = s.Requested.Name.isEmpty()
                                 ? T(t.NotFound).arg(s.Requested.Number)
                                 : T(t.NotFoundNamed).arg(s.Requested.Number).arg(s.Requested.Name);
        MessageBox::Information(T(Msg::CaptionPlain), text);
    }
    ShowWarnings(FStartWarnings);
    return layout;
}

// The stored name stays empty and the substitute is chosen at each call, so it follows a change of
// language.
QString TBovralSession::NameLabel(TRecordKind kind) const
{
    const TSectionState& s = Section(kind);
    return s.Name.isEmpty() ? T(Msg::Untitled) : s.Name;
}

// Only asks and changes nothing: after a yes Modified is still set, and it is the load or new
// record that follows which clears it. A section without changes gives true with no question.
bool TBovralSession::ConfirmDiscard(TRecordKind kind, bool forNewRecord)
{
    if (!Section(kind).Modified)
        return true;
    const TKindTexts& t = Texts(kind);
    return MessageBox::Confirm(T(Msg::CaptionAttention), T(forNewRecord ? t.DiscardForNew : t.Discard));
}

// Does not ask about unsaved changes; that is ConfirmDiscard's part, before this call. Number
// becomes -1, the mark of a record that is not stored, so a later Save answers NeedsName.
void TBovralSession::NewRecord(TRecordKind kind)
{
    QStringList missing;
    switch (kind) {
    case TRecordKind::Detector:
        missing = FModel.NewDetector(*FLibrary);
        break;
    case TRecordKind::Collimator:
        missing = FModel.NewCollimator(*FLibrary);
        break;
    case TRecordKind::Analyzer:
        FModel.NewAnalyzer();
        break;
    }
    TSectionState& s = FSections[Index(kind)];
    s.Number = -1;
    s.Name.clear();
    s.Modified = false;
    s.SaveEnabled = false;
    // A section opened by a command line request keeps its present right to edit, so a new record
    // there does not unlock it. In the others a new record is editable even after one that was
    // open for viewing only.
    if (s.Requested.Number == -1)
        s.Editable = true;
    QStringList warnings;
    for (const QString& name : missing)
        warnings << T(Msg::MaterialNotFound).arg(name);
    // Before the first activation the warnings are collected, and FirstActivation shows them
    // together with the rest from startup.
    if (FFirstActivationDone)
        ShowWarnings(warnings);
    else
        FStartWarnings << warnings;
    emit Changed();
}

// Writes over the record under its present number. NeedsName tells the caller to ask for a name
// and go on with SaveAs; this happens for a record never stored and for one whose row is gone.
// After a failure Modified and SaveEnabled stay as they were, so the changes still count as
// unsaved.
TSaveOutcome TBovralSession::Save(TRecordKind kind)
{
    TSectionState& s = FSections[Index(kind)];
    if (s.Number == -1)
        return TSaveOutcome::NeedsName;
    try {
        // Each kind has its own table and number column, and the section's number is bound to the
        // single placeholder.
        const bool stored =
            FDatabases->Of(kind).Scalar(kind == TRecordKind::Analyzer
                                            ? QStringLiteral("SELECT COUNT(*) FROM Analyzer_Data WHERE N_Anal = ?")
                                        : kind == TRecordKind::Detector
                                            ? QStringLiteral("SELECT COUNT(*) FROM Detectors WHERE Det_N = ?")
                                            : QStringLiteral("SELECT COUNT(*) FROM Collimators WHERE Coll_N = ?"),
                                        {s.Number})
                .toInt() > 0;
        if (!stored) {
            // Deleted meanwhile (by another program): the record is new again.
            s.Number = -1;
            emit Changed();
            return TSaveOutcome::NeedsName;
        }
        SaveRecord(*FDatabases, kind, s.Number, FModel);
    } catch (const std::exception& e) {
        MessageBox::Error(T(Msg::CaptionError), QString::fromUtf8(e.what()));
        return TSaveOutcome::Failed;
    }
    s.Modified = false;
    s.SaveEnabled = false;
    emit Changed();
    return TSaveOutcome::Saved;
}

// The section takes the new number and name only after the write has succeeded; on an exception it
// keeps its former identity and flags. The record is then editable even if the one it was made
// from was open for viewing only.
bool TBovralSession::SaveAs(TRecordKind kind, const QString& name)
{
    int number = -1;
    try {
        number = SaveRecordAs(*FDatabases, kind, name, FModel);
    } catch (const std::exception& e) {
        MessageBox::Error(T(Msg::CaptionError), QString::fromUtf8(e.what()));
        return false;
    }
    TSectionState& s = FSections[Index(kind)];
    s.Number = number;
    s.Name = name;
    s.Editable = true;
    s.Modified = false;
    s.SaveEnabled = false;
    emit Changed();
    return true;
}

// The section's number, name and flags change only after both the record and its result marks have
// been read. An empty report means that no record has this number, which is shown as an error.
// Unsaved changes are not asked about here.
bool TBovralSession::LoadFromList(TRecordKind kind, int number)
{
    std::optional<TLoadReport> report;
    TResultMarks marks;
    try {
        report = LoadRecord(*FDatabases, kind, number, {}, *FLibrary, FModel);
        if (report)
            marks = RecordMarks(*FDatabases, kind, number);
    } catch (const std::exception& e) {
        MessageBox::Error(T(Msg::CaptionError), QString::fromUtf8(e.what()));
        return false;
    }
    if (!report) {
        MessageBox::Error(T(Msg::CaptionError), T(Texts(kind).NotFound).arg(number));
        return false;
    }
    TSectionState& s = FSections[Index(kind)];
    s.Number = number;
    s.Name = report->Name;
    // Here the results alone decide, whatever the command line said about editing.
    s.Editable = !marks.Any();
    s.Modified = false;
    s.SaveEnabled = false;
    if (marks.Any())
        MessageBox::Information(T(Msg::CaptionAttention), T(Texts(kind).ViewOnly));
    ShowWarnings(report->Warnings);
    // The fit comes after Modified is cleared and does not set it, so a height raised here does
    // not count as a change by the user.
    if (kind == TRecordKind::Collimator)
        FitCollimator();
    emit Changed();
    return true;
}

// False covers a refused question, an exception and a DeleteRecord that reports nothing deleted;
// only the exception is followed by a message.
bool TBovralSession::DeleteFromList(TRecordKind kind, int number, const QString& name)
{
    if (!MessageBox::Confirm(T(Msg::CaptionConfirm), T(Texts(kind).DeleteQuestion).arg(name)))
        return false;
    try {
        if (!DeleteRecord(*FDatabases, kind, number))
            return false;
    } catch (const std::exception& e) {
        MessageBox::Error(T(Msg::CaptionError), QString::fromUtf8(e.what()));
        return false;
    }
    TSectionState& s = FSections[Index(kind)];
    // Matters only when the deleted record is the open one. Without a number the next Save asks
    // for a name and does not write to the deleted number.
    if (s.Number == number) {
        // The values stay in the editor as a record that is not stored.
        s.Number = -1;
        s.Name.clear();
        s.SaveEnabled = false;
    }
    emit Changed();
    return true;
}

// Takes a text file into the detector section only; the collimator and the analyzer keep their
// values. When the file cannot be read the section keeps its number, name and flags.
bool TBovralSession::Import(const QString& path)
{
    TImportReport report;
    try {
        report = ImportInFile(path, *FLibrary, FModel);
    } catch (const std::exception& e) {
        MessageBox::Error(T(Msg::CaptionError), QString::fromUtf8(e.what()));
        return false;
    }
    // One message per component the library lacks, but no more than ten: a damaged file may name
    // thousands of components, and that many messages would hold the user up for hours.
    const QStringList& missing = report.Missing;
    for (qsizetype i = 0; i < std::min<qsizetype>(missing.size(), MostMissingMessages); ++i)
        MessageBox::Warning(T(Msg::CaptionPlain), T(Msg::MaterialNotFound).arg(missing[i]));
    // With 13 missing components the loop shows ten messages and this one reports the other 3.
    if (missing.size() > MostMissingMessages)
        MessageBox::Warning(T(Msg::CaptionPlain), T(Msg::MoreMaterialsNotFound).arg(missing.size() - MostMissingMessages));
    ShowWarnings(report.Warnings);
    TSectionState& s = FSections[Index(TRecordKind::Detector)];
    // The imported detector belongs to no stored record, so it is editable even if the one before
    // it was open for viewing only, and Save will ask for a name.
    s.Number = -1;
    s.Name = report.Name;
    s.Editable = true;
    s.Modified = false;
    s.SaveEnabled = false;
    emit Changed();
    return true;
}

// Writes the detector as it stands in the editor, unsaved changes included. The section's state is
// left alone, so an export does not count as a save.
bool TBovralSession::Export(const QString& path)
{
    try {
        DetectorInFile::WriteFile(DetectorInFile::WithInExtension(path), InDetectorFromModel(FModel, *FLibrary));
    } catch (const std::exception& e) {
        MessageBox::Error(T(Msg::CaptionError), QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// Asks once for each kind with unsaved changes and stops at the first refusal. No flag is cleared,
// so a later attempt to close asks again.
bool TBovralSession::ConfirmClose()
{
    for (TRecordKind kind : Kinds)
        if (!ConfirmDiscard(kind))
            return false;
    return true;
}

// A section that is not editable answers Refused with the field's current text, so the control can
// put it back. Otherwise the value is compared before and after, and typing 7.4 over 7.4 does not
// mark the record as modified.
TEditResult TBovralSession::CommitEdit(TEditField field, const QString& text)
{
    const TRecordKind kind = KindOf(SectionOf(field));
    if (!Section(kind).Editable)
        return {TOutcome::Refused, FieldText(FModel, field), {}};
    const double before = FieldValue(FModel, field);
    TEditResult r = CommitTyped(FModel, field, text);
    if (r.Outcome != TOutcome::Refused && FieldValue(FModel, field) != before)
        MarkModified(kind);
    return r;
}

// Follows the same rules as CommitEdit: a step that leaves the value where it was does not count
// as a change.
TEditResult TBovralSession::StepEdit(TEditField field, int direction)
{
    const TRecordKind kind = KindOf(SectionOf(field));
    if (!Section(kind).Editable)
        return {TOutcome::Refused, FieldText(FModel, field), {}};
    const double before = FieldValue(FModel, field);
    TEditResult r = Step(FModel, field, direction);
    if (r.Outcome != TOutcome::Refused && FieldValue(FModel, field) != before)
        MarkModified(kind);
    return r;
}

// Only the type changes. The dimensions and layers of both types stay in the model, so switching
// back brings the former values back.
void TBovralSession::SetDetectorType(int type)
{
    if (type == FModel.Detector.Type || !Section(TRecordKind::Detector).Editable)
        return;
    FModel.Detector.Type = type;
    MarkModified(TRecordKind::Detector);
}

void TBovralSession::SetCollimatorType(int type)
{
    if (type == FModel.Collimator.Type || !Section(TRecordKind::Collimator).Editable)
        return;
    FModel.Collimator.Type = type;
    // Fitted before the record is marked. When the fit alters something, Changed is emitted twice,
    // first by the fit and then by MarkModified.
    FitCollimator();
    MarkModified(TRecordKind::Collimator);
}

// The swatch decides whose record changes: those before CM_Color_Cal belong to the detector, the
// rest to the collimator. Choosing the colour already set is not a change.
void TBovralSession::SetColor(TSwatch swatch, int color)
{
    const TRecordKind kind = IsDetectorSwatch(swatch) ? TRecordKind::Detector : TRecordKind::Collimator;
    if (!Section(kind).Editable || FModel.Colors[swatch] == color)
        return;
    FModel.Colors[swatch] = color;
    MarkModified(kind);
}

// Replaces the layer's whole material without comparing, so accepting an identical one still marks
// the record. Passing true enables saving even for a record without a number, where Save then
// answers NeedsName.
void TBovralSession::AcceptLayerMaterial(TLayerKey key, const MatWorking& material)
{
    const TRecordKind kind = IsDetectorLayer(key) ? TRecordKind::Detector : TRecordKind::Collimator;
    if (!Section(kind).Editable)
        return;
    FModel.Layer(key) = material;
    MarkModified(kind, true);
}

// Leaves Modified alone, so a caller for whom the fit is part of an edit has to call MarkModified
// itself, as SetCollimatorType does.
void TBovralSession::FitCollimator()
{
    if (FModel.FitCollimatorToDetector())
        emit Changed();
}

// An ordinary edit enables saving only for a stored record: with number 5 both flags become true,
// with -1 only Modified does. Modified is what ConfirmDiscard looks at, so an unstored record is
// still asked about.
void TBovralSession::MarkModified(TRecordKind kind, bool enableSaveAlways)
{
    TSectionState& s = FSections[Index(kind)];
    s.Modified = true;
    s.SaveEnabled = enableSaveAlways || s.Number != -1;
    emit Changed();
}

// Joins all the warnings into one box, one to a line, and shows nothing for an empty list, so
// callers need not check first.
void TBovralSession::ShowWarnings(const QStringList& warnings)
{
    if (!warnings.isEmpty())
        MessageBox::Warning(T(Msg::CaptionAttention), warnings.join(QLatin1Char('\n')));
}

} // namespace bovral
