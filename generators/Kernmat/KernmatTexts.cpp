/*
 * Supplies the wording of Kernmat's windows, messages and table headers in English or Russian. One
 * builder fills a whole text set for a given edition, picking the language string by string, and
 * the public entry point passes that builder to TextsOfEdition and returns a reference to the
 * result. Some strings hold %1 and %2 markers that the caller has to fill before showing them.
 */
#include "KernmatTexts.h"

#include "EditionTexts.h"

namespace {

// A field of TKernmatTexts that is not assigned here keeps its default in both languages, so a new
// text needs its line in this function.
TKernmatTexts Make(TEdition e)
{
    // English comes first and Russian second; both are plain strings, so swapping them compiles
    // and shows the wrong language.
    auto t = [e](const char* english, const char* russian) { return EditionText(e, english, russian); };
    TKernmatTexts x;
    x.Edition = e;
    // Set without t, so this title is the same in both editions.
    x.ApplicationTitle = QStringLiteral("Response Matrix Generator");
    x.MainCaption = t("Kernmat - Response matrix generator", "Kernmat - Генератор матриц отклика");
    x.CalculationGroup = t("Response matrix calculation", "Расчет матрицы отклика");
    x.DetectorLabel = t("Detector:", "Детектор:");
    x.AnalyzerLabel = t("Analyzer:", "Анализатор:");
    x.MatrixLabel = t("Matrix:", "Матрица:");
    // The Russian form is masculine to agree with both the detector and the analyzer, while the
    // matrix texts below are feminine; they cannot be exchanged.
    x.NotLoaded = t("Not loaded", "Не загружен");
    x.NotCalculated = t("Not calculated", "Не рассчитана");
    x.Calculated = t("Calculated", "Рассчитана");
    x.SavedIn = t("Saved in ResMatrices.mdb", "Сохранена в ResMatrices.mdb");
    x.DetectorButton = t("Detector", "Детектор");
    x.AnalyzerButton = t("Analyzer", "Анализатор");
    x.Calculate = t("Calculate", "Рассчитать");
    x.Save = t("Save", "Сохранить");
    x.Reset = t("Reset", "Сбросить");
    x.FileMenu = t("File", "Файл");
    x.DatabaseItem = t("Response matrix database", "База данных матриц отклика");
    x.ExitItem = t("Exit", "Выход");
    x.AboutItem = t("About", "О программе");

    x.DetectorRequired = t("Detector must be specified.", "Необходимо задать детектор.");
    x.DetectorNotFound = t("Detector #%1 not found.", "Детектор №%1 не найден.");
    // The number goes in before the name, because chained QString::arg calls replace the lowest
    // marker first: 7 and then ABC give Detector #7 "ABC" not found.
    x.DetectorNamedNotFound = t("Detector #%1 \"%2\" not found.", "Детектор №%1 \"%2\" не найден.");
    x.ResponseNotFound = t("Response for detector #%1 not found.", "Для детектора №%1 отклик не найден.");
    x.AnalyzerRequired = t("Analyzer must be specified.", "Необходимо задать анализатор.");
    x.AnalyzerNotFound = t("Analyzer #%1 not found.", "Анализатор №%1 не найден.");
    x.AnalyzerNamedNotFound = t("Analyzer #%1 \"%2\" not found.", "Анализатор №%1 \"%2\" не найден.");
    x.CalculationStatus = t("Response matrix calculation (%1 x %2)", "Расчет матрицы отклика (%1 x %2)");
    x.CalculationTerminated = t("Calculation terminated.", "Расчет прерван.");
    x.ReplaceQuestion = t("The matrix for these detector and analyzer\nalready exists in ResMatrices.mdb.\nReplace ?",
                          "Матрица для данного детектора и анализатора\nуже имеется в базе ResMatrices.mdb.\nЗаменить?");
    x.ReplaceCaption = t("Attention", "Внимание");
    // In this text and the next two, %1 takes the reason for the failure.
    x.CalculationFailed = t("The response matrix cannot be calculated: %1", "Матрица отклика не может быть рассчитана: %1");
    x.SaveFailed = t("The response matrix cannot be saved: %1", "Матрица отклика не может быть сохранена: %1");
    x.LoadFailed = t("The data cannot be loaded: %1", "Данные не могут быть загружены: %1");
    x.DeleteQuestion = t("Delete the response matrix and its file?", "Удалить матрицу отклика и ее файл?");

    x.ProgressCaption = t("Kernmat: Response matrix calculation", "Kernmat: Расчет матрицы отклика");
    x.RowsLabel = t("Rows calculated:", "Рассчитано строк:");
    x.TimeLabel = t("Time remained:", "До окончания осталось:");
    // Here %1 is the total, but in RowsOf the total is %2 and %1 the rows done: with 50 rows the
    // texts read "0 of 50" and then "12 of 50".
    x.RowsOfNone = t("0 of %1", "0 из %1");
    x.RowsOf = t("%1 of %2", "%1 из %2");
    x.WarningCaption = t("Warning", "Предупреждение");
    // The trailing space, present in both languages, lets ContinueQuestion follow directly:
    // "Results will be lost. Continue?"
    x.ResultsWillBeLost = t("Results will be lost. ", "Результаты будут утеряны. ");
    x.ContinueQuestion = t("Continue?", "Продолжить?");
    x.No = t("No", "Нет");
    x.Yes = t("Yes", "Да");
    x.AboutCaption = t("About", "О программе");
    x.AboutTitle = t("Response matrix generator", "Генератор матриц отклика");
    x.AboutVersion = t("Version 1.2, 2007", "Версия 1.2, 2007");
    x.Ok = QStringLiteral("OK");

    x.AnalyzersCaption = t("Database Analyzers.mdb", "База данных Analyzers.mdb");
    x.DetectorsCaption = t("Database Detectors.mdb", "База данных Detectors.mdb");
    x.MatricesCaption = t("Database ResMatrices.mdb", "База данных ResMatrices.mdb");
    x.Load = t("Load", "Загрузить");
    x.Close = t("Close", "Выйти");
    x.ClearRecord = t("Clear record", "Очистить запись");
    x.NumberHeader = t("#", "№");
    x.NameHeader = t("Name", "Название");
    x.ChannelsHeader = t("Channels", "Каналов");
    x.KeVHeader = t("keV/chn", "кэВ/канал");
    x.Fwhm122Header = t("FWHM_122", "ПШПВ_122");
    x.Fwhm1332Header = t("FWHM_1332", "ПШПВ_1332");
    x.TypeHeader = t("Type", "Тип");
    x.ResponseHeader = t("Response", "Отклик");
    // Kept apart from the Yes answer because Russian uses another word for "present" than for
    // agreeing, though the English is the same.
    x.HasResponse = t("Yes", "Есть");
    x.NoResponse = t("No", "Нет");
    x.DetectorHeader = t("Detector", "Детектор");
    x.AnalyzerHeader = t("Analyzer", "Анализатор");
    x.MatrixHeader = t("Matrix", "Матрица");
    x.SpectrumHeader = t("Spectrum", "АппСпектр");
    x.SpectrumStored = t("Yes", "Есть");
    return x;
}

} // namespace

// Make returns its set by value, so the reference given out here relies on TextsOfEdition holding
// the set beyond this call.
const TKernmatTexts& TKernmatTexts::For(TEdition edition)
{
    return TextsOfEdition(edition, &Make);
}
