/*
 * Builds the complete set of Wendal's texts for one edition. For passes Make to TextsOfEdition,
 * and Make fills a TWendalTexts field by field, sending each English and Russian pair with the
 * edition through EditionText; wordings common to both editions are plain literals. Several texts
 * are frames with %1 and %2 left open for the caller, and others are fragments meant to be joined
 * to a neighbour, so their spaces, case and markers matter as much as their words.
 */
#include "WendalTexts.h"

#include "EditionTexts.h"

namespace {

// A field of TWendalTexts that gets no line here stays an empty QString without any compiler
// message, so a text added to the struct needs its assignment here too.
TWendalTexts Make(TEdition e)
{
    // English comes first, Russian second. Both are plain const char*, so a swapped pair compiles
    // unnoticed.
    auto t = [e](const char* english, const char* russian) { return EditionText(e, english, russian); };
    TWendalTexts x;
    x.Edition = e;
    x.ApplicationTitle = QStringLiteral("Apparature Spectrum Generator");
    x.MainCaption = t("Wendal - Detector spectrum generator", "Wendal - Генератор аппаратурных спектров Attestor");
    x.CalculationGroup = t("Spectrum calculation", "Расчет аппаратурного спектра");
    x.PhysicalSpectrumLabel = t("Physical spectrum:", "Физический спектр:");
    x.ResponseMatrixLabel = t("Response matrix:", "Матрица отклика:");
    // The same English wording needs two fields because the Russian participle agrees in gender:
    // "спектр" is masculine, "матрица" feminine. For the same reason Loaded suits the spectrum and
    // LoadedFrom the matrix.
    x.SpectrumNotLoaded = t("Not loaded", "Не загружен");
    x.MatrixNotLoaded = t("Not loaded", "Не загружена");
    x.Loaded = t("Loaded", "Загружен");
    // The trailing space separates the source's name from the text when it is appended.
    x.LoadedFrom = t("Loaded from ", "Загружена из ");
    x.PhysicalSpectrumButton = t("Physical spectrum", "Физический спектр");
    x.ResponseMatrixButton = t("Response matrix", "Матрица отклика");
    x.Calculate = t("Calculate", "Рассчитать");
    x.Save = t("Save", "Сохранить");
    x.Reset = t("Reset", "Сбросить");
    x.ConfigurationGroup = t("Current configuration", "Текущая конфигурация");
    x.DetectorLabel = t("Detector:", "Детектор:");
    x.CollimatorLabel = t("Collimator:", "Коллиматор:");
    x.SampleLabel = t("Sample:", "Образец:");
    x.AnalyzerLabel = t("Analyzer:", "Анализатор:");
    x.None = t("None", "Нет");
    x.ChartTitle = t("Spectrum", "Аппаратурный спектр");
    x.EnergyAxis = t("Energy, MeV", "Энергия, МэВ");
    x.CountsAxis = t("Counts per channel, 1/s", "Отсчеты в канале, 1/с");
    x.SeriesTitle = QStringLiteral("Calc");
    x.LogY = QStringLiteral("Log-Y");
    x.Log = t("Log", "Лог");
    x.Lin = t("Lin", "Лин");
    x.FileMenu = t("File", "Файл");
    x.DatabaseItem = t("Spectrum database", "База данных аппаратурных спектров");
    x.ExitItem = t("Exit", "Выход");
    x.AboutItem = t("About", "О программе");

    // Both wordings of a message carry the same markers, since one set of arguments has to serve
    // either edition. With 7 and "Pb", ConfigurationNamedNotFound becomes: Configuration #7 "Pb"
    // not found.
    x.ConfigurationRequired = t("Configuration must be specified.", "Необходимо указать конфигурацию.");
    x.ConfigurationNotFound = t("Configuration #%1 not found.", "Конфигурация №%1 не найдена.");
    x.ConfigurationNamedNotFound = t("Configuration #%1 \"%2\" not found.", "Конфигурация №%1 \"%2\" не найдена.");
    x.NoPhysicalSpectrum = t("Configuration #%1 has no physical spectrum: it has to be calculated first.",
                             "Для конфигурации №%1 нет физического спектра: его нужно сначала рассчитать.");
    x.AnalyzerRequired = t("Analyzer must be specified.", "Необходимо задать анализатор.");
    x.MatrixNotFound = t("Response matrix for analyzer #%1 not found.", "Матрица отклика для анализатора №%1 не найдена.");
    x.MatrixNamedNotFound = t("Response matrix for analyzer #%1 \"%2\" not found.",
                              "Матрица отклика для анализатора №%1 \"%2\" не найдена.");
    x.ResponseNotFound = t("Response for detector #%1 not found.", "Для детектора №%1 отклик не найден.");
    x.MemoryCaption = t("Wendal: Memory allocation", "Wendal: Выделение памяти");
    x.MemoryStatus = t("Memory allocation...", "Выделение памяти...");
    x.CalculationCaption = t("Wendal: Spectrum calculation", "Wendal: Расчет аппаратурного спектра");
    x.CalculationStatus = t("Spectrum calculation...", "Расчет аппаратурного спектра...");
    x.CalculationTerminated = t("Calculation terminated.", "Расчет прерван.");
    x.Saving = t("Saving spectrum...", "Сохранение аппаратурного спектра...");
    // The line breaks are part of the text, three lines in each edition; a longer wording has to
    // be broken anew by hand.
    x.ReplaceQuestion = t("Spectrum for the current configuration\nexists in AppSpecsDB.mdb.\nReplace?",
                          "Спектр для текущей конфигурации уже\nимеется в базе AppSpecsDB.mdb.\nЗаменить?");
    x.ReplaceCaption = t("Attention", "Внимание");
    x.CalculationFailed = t("The spectrum cannot be calculated: %1", "Спектр не может быть рассчитан: %1");
    x.SaveFailed = t("The results cannot be saved: %1", "Результаты не могут быть сохранены: %1");
    x.LoadFailed = t("The data cannot be loaded: %1", "Данные не могут быть загружены: %1");
    // Adjacent literals join into one argument: every piece but the last needs its closing space,
    // and a comma between pieces would make an extra argument. The "largest" uncertainty is what
    // FepFractionRelativeUncertainty gives when FepOutsideShare is absent. For 10000 peak counts
    // and a fraction of 0.5 the spread is 10000 × 1.5 = 15000, about 1.22 %; a known share of 0
    // would give 5000, about 0.71 %.
    x.OlderResponse = t("The responses of detector #%1 were computed by an older version that did not keep the share "
                        "of the full-energy peak outside the normalising count: the efficiencies' uncertainties are "
                        "the largest those responses allow. Compute the detector's responses again (Quillet) for "
                        "closer uncertainties.",
                        "Отклики детектора №%1 рассчитаны прежней версией, которая не сохраняла долю пика полного "
                        "поглощения вне нормирующего счёта: погрешности эффективностей взяты наибольшими, какие "
                        "допускают эти отклики. Для более точных погрешностей пересчитайте отклики детектора "
                        "(Quillet).");
    // Starts in lower case because it is a reason, to follow the colon of a frame such as
    // CalculationFailed. SpectrumNotNumbers and MemoryFailed are worded the same way; the %1 of
    // SpectrumNotNumbers is the configuration's number, not the frame's reason.
    x.EmptySpectrum = t("the instrument spectrum is empty", "аппаратурный спектр пуст");
    x.SpectrumNotNumbers = t("the physical spectrum of configuration #%1 holds values that are not numbers",
                             "физический спектр конфигурации №%1 содержит значения, не являющиеся числами");
    x.MemoryFailed = t("not enough memory", "недостаточно памяти");
    x.DeleteQuestion = t("Delete the instrument spectrum?", "Удалить аппаратурный спектр?");

    // Same wording as CalculationCaption but a separate field, so changing one leaves the other as
    // it was.
    x.ProgressCaption = t("Wendal: Spectrum calculation", "Wendal: Расчет аппаратурного спектра");
    x.WarningCaption = t("Warning", "Предупреждение");
    // Ends with a space so that ContinueQuestion can follow on the same line.
    x.ResultsWillBeLost = t("Results will be lost. ", "Результаты будут утеряны. ");
    x.ContinueQuestion = t("Continue?", "Продолжить?");
    x.No = t("No", "Нет");
    x.Yes = t("Yes", "Да");
    x.AboutCaption = t("About", "О программе");
    x.AboutTitle = t("Spectrum generator", "Генератор аппаратурных спектров");
    x.AboutVersion = t("Version 1.0, 2008", "Версия 1.0, 2008");
    x.Ok = QStringLiteral("OK");

    // The database names stand inside both wordings of each caption; AppSpecsDB.mdb also appears
    // in ReplaceQuestion, which has to change with it.
    x.OrvellasCaption = t("Database OrvellasDB.mdb", "База данных OrvellasDB.mdb");
    x.MatricesCaption = t("Database ResMatrices.mdb", "База данных ResMatrices.mdb");
    x.AppSpecsCaption = t("Database AppSpecsDB.mdb", "База данных AppSpecsDB.mdb");
    x.NumberHeader = t("#", "№");
    // Column headers repeat the words of the form's labels without the colon, hence their own
    // fields.
    x.ConfigurationHeader = t("Configuration", "Конфигурация");
    x.DetectorHeader = t("Detector", "Детектор");
    x.CollimatorHeader = t("Collimator", "Коллиматор");
    x.SampleHeader = t("Sample", "Образец");
    x.AnalyzerHeader = t("Analyzer", "Анализатор");
    // Open at the end, like LoadedFrom: the detector's name goes after the space.
    x.MatricesOfDetector = t("Set of matrices for detector ", "Набор матриц для детектора ");
    x.Load = t("Load", "Загрузить");
    x.Close = t("Close", "Выйти");
    x.ClearRecord = t("Clear record", "Очистить запись");
    return x;
}

} // namespace

// TWendalSession keeps its texts as a reference, so the object returned here has to outlive the
// session.
const TWendalTexts& TWendalTexts::For(TEdition edition)
{
    return TextsOfEdition(edition, &Make);
}
