/*
 * Supplies the wording of the program's windows, messages and log in English or Russian. For
 * passes the edition and the builder Make to TextsOfEdition, and Make fills one complete record,
 * picking a language for each text through EditionText. Some texts are templates with %1 to %3,
 * which the code showing them fills in. That code does not know the language, so both wordings of
 * a template need the same markers with the same meanings.
 */
#include "LumenarTexts.h"

#include "EditionTexts.h"

namespace {

// Fields are set one by one, so a QString added to the header but not assigned here compiles and
// shows up as an empty text in both editions.
TLumenarTexts Make(TEdition e)
{
    // Captures the edition so that each text below is just an English and Russian pair, in that
    // order. Both parameters have the same type, so the compiler does not notice a swapped pair.
    // The literals hold Cyrillic and signs such as ² and №, so this source must stay in the
    // encoding EditionText reads.
    auto t = [e](const char* english, const char* russian) { return EditionText(e, english, russian); };
    TLumenarTexts x;
    x.Edition = e;
    x.ApplicationTitle = QStringLiteral("Physical Spectrum Generator v.1.0.P");
    x.MainCaption =
        t("Lumenar - Physical spectrum generator", "Lumenar - Генератор физических спектров Attestor");
    x.ConfigurationGroup = t("Configuration", "Конфигурация");
    x.NameLabel = t("Name:", " Название:");
    x.DetectorLabel = t("Detector:", "Детектор:");
    x.CollimatorLabel = t("Collimator:", "Коллиматор:");
    x.ObjectLabel = t("Object:", "Объект:");
    x.LoadConfiguration = t("Load configuration", "Загрузить конфигурацию");
    x.NoValue = t("No", "Нет");
    x.TrialsGroup = t("Number of trials, thousand", "Число испытаний, тыс");
    x.MinimumLabel = t("Minimum:", " Минимальное:");
    x.MaximumLabel = t("Maximum:", "Максимальное:");
    x.PrecisionGroup = t("Required calculation precision, %", "Требуемая точность расчета, %");
    x.UncollidedPrecisionLabel = t("Uncollided photon flux:", "Потока прямых фотонов:");
    x.CollidedPrecisionLabel = t("Collided photon flux:", "Потока рассенных фотонов:");
    x.GainGroup = t("Conversion gain, keV/chn", "Цена канала, кэВ");
    x.GainLabel = t("Collided photon spectrum:", "Спектр рассеянных фотонов:");
    x.CalculationLog = t("Calculation log", "Протокол расчета");
    x.FluxGroup = t("Interaction flux estimates", "Оценки потоков по взаимодействию");
    x.UncollidedFluxLabel = t("Uncollided photons:", " Прямые фотоны:");
    x.CollidedFluxLabel = t("Collided photons:", "Рассеянные фотоны:");
    x.AchievedGroup = t("Achieved calculation precision, %", "Достигнутая точность расчета, %");
    x.AchievedUncollidedLabel = t("Uncollided photon flux:", "Потока прямых фотонов:");
    x.AchievedCollidedLabel = t("Collided photon flux:", "Потока рассеянных фотонов:");
    x.Calculate = t("Calculate", "Рассчитать");
    x.Terminate = t("Terminate", "Прервать");
    x.Save = t("Save", "Сохранить");
    x.Reset = t("Reset", "Сбросить");
    x.EnergyAxis = t("Energy, keV", "Энергия, кэВ");
    x.LinesAxis = t("Flux, 1/(cm² s)", "Поток, 1/(см² с)");
    // The density is per MeV although the energy axis is in keV. To get the flux in a channel, its
    // width must be converted: 5 1/(cm² s MeV) over a 10 keV channel is 5 × 0.01 = 0.05 1/(cm² s).
    x.ContinuumAxis = t("1/(cm² s MeV)", "1/(см² с МэВ)");
    x.LinesChartTitle = t("Direct (uncollided) photon flux, 1/(cm^2 s)",
                          "Поток прямого (нерассеянного) излучения, 1/(см^2 сек)");
    x.ContinuumChartTitle = t("Spectrum of collided photons, 1/(cm^2 s MeV)",
                              "Спектральное распределение потока рассеянных фотонов, 1/(см^2 сек МэВ)");
    // Set without t, so both editions use the same word.
    x.PeaksSeries = QStringLiteral("Peaks");
    x.FileMenu = t("File", "Файл");
    x.DatabaseItem = t("Physical spectrum database", "База данных физических спектров");
    x.ExitItem = t("Exit", "Выход");
    x.ParametersItem = t("Parameters", "Параметры");
    x.AboutItem = t("About", "О программе");

    x.ConfigurationRequired = t("A configuration must be identified.", "Необходимо задать конфигурацию.");
    // QString::arg fills the lowest marker first, so the number has to be given before the name:
    // 12 and Barrel read Configuration #12 "Barrel" not found.
    x.ConfigurationNamedNotFound =
        t("Configuration #%1 \"%2\" not found.", "Конфигурация №%1 \"%2\" не найдена.");
    x.ConfigurationNotFound = t("Configuration #%1 not found.", "Конфигурация №%1 не найдена.");
    x.TerminateQuestion = t("Do you want to terminate the calculation ?", "Вы хотите прервать расчет ?");
    x.ReplaceQuestion = t("There are calculation results for this configuration.\nContinue ?",
                          "Для данной конфигурации расчеты уже имеются.\nПродолжить ?");
    x.Saving = t("Saving physical spectrum...", "Сохранение физического спектра...");
    x.CalculationStarted = t("Calculation started...", "Расчет начат...");
    x.Executed = t("Executed: %1 trials", "Выполнено: %1 испытаний");
    // Ends in dots, unlike the next text, which is a finished sentence; the two are separate
    // fields and can be changed independently.
    x.CalculationTerminatedStatus = t("Calculation terminated...", "Расчет прерван...");
    x.CalculationTerminated = t("Calculation terminated.", "Расчет прерван.");
    x.CalculationCompleted = t("Calculation completed.", "Расчет завершен.");
    x.TrialsFor = t("%1 trials for %2", "%1 испытаний за %2");
    x.LoadFailed = t("The configuration cannot be loaded: %1", "Конфигурация не может быть загружена: %1");
    x.SaveFailed =
        t("The physical spectrum cannot be saved: %1", "Физический спектр не может быть сохранен: %1");
    // Filled with DE, 250 and 100 it reads "DE = 250 is out of range; 100 is used." The line feed
    // belongs to the text, so a writer that adds its own would leave an empty line.
    x.ValueBounded = t("%1 = %2 is out of range; %3 is used.\n",
                       "%1 = %2 вне допустимых пределов; используется %3.\n");

    // The leading line feed sets the section off from what was written before it. This line and
    // the three below carry their own line ends.
    x.CalculationHeading = t("\nCALCULATION #%1\n", "\nРАСЧЕТ №%1\n");
    // The spaces before the dash pad each label to 11 characters in both languages, so in a
    // fixed-width font the three names start in the same column. A changed label needs its padding
    // adjusted.
    x.DetectorLine = t("  Detector   - %1\n", "  Детектор   - %1\n");
    x.CollimatorLine = t("  Collimator - %1\n", "  Коллиматор - %1\n");
    x.ObjectLine = t("  Object     - %1\n", "  Объект     - %1\n");

    x.ProgressCaption = t("Physical spectrum calculation", "Расчет физического спектра");
    x.TrialsLabel = t("Trials:", "Испытаний:");
    x.TimeLabel = t("Calculation time:", "Время расчета:");
    x.AboutCaption = t("About", "О программе");
    x.AboutTitle = t("Physical spectrum generator", "Генератор физических спектров");
    x.AboutVersion = t("Version 1.0, 2008", "Версия 1.0, 2008");
    x.AboutOk = QStringLiteral("ОК");

    x.WarningCaption = t("Warning", "Предупреждение");
    // The trailing space lets the question follow on the same line: "Results will be lost.
    // Continue?"
    x.ResultsWillBeLost = t("Results will be lost. ", "Результаты будут потеряны. ");
    x.ContinueQuestion = t("Continue?", "Продолжить?");
    x.No = t("No", "Нет");
    x.Yes = t("Yes", "Да");

    x.ChooserCaption = t("Database Configs.mdb", "База данных Configs.mdb");
    x.Load = t("Load", "Загрузить");
    x.Close = t("Close", "Закрыть");
    x.NumberHeader = t("#", "№");
    x.NameHeader = t("Name", "Название");
    x.DetectorHeader = t("Detector", "Детектор");
    x.CollimatorHeader = t("Collimator", "Коллиматор");
    x.ObjectHeader = t("Object", "Объект");
    x.SpectrumHeader = t("Spectrum", "Спектр");
    // Russian uses a different word for "is present" than for the answer Yes above, so this field
    // cannot be merged with Yes even though the English words are equal.
    x.Stored = t("Yes", "Есть");
    x.NotStored = t("No", "Нет");
    // With 7 it gives "(missing #7)", which keeps the number of the absent row visible where a
    // name would stand.
    x.MissingRow = t("(missing #%1)", "(нет №%1)");

    x.BrowserCaption = t("Database OrvellasDB.mdb", "База данных OrvellasDB.mdb");
    x.ClearRecord = t("Clear record", "Удалить запись");
    x.ConfigurationHeader = t("Configuration", "Конфигурация");
    x.SpectrumColumnHeader = t("Spectrum", "Спектр");
    x.ConfigurationMissing = t("Configuration does not exist", "Конфигурация не существует");
    // This column has a text only for the positive case; there is no counterpart such as
    // NotStored.
    x.InstrumentSpectrumStored = t("Yes", "Есть");
    x.DeleteQuestion =
        t("Do you want to delete physical spectrum ?", "Вы хотите удалить физический спектр ?");

    x.ParametersCaption = t("Parameters", "Параметры");
    // The unit is part of the label, so the number beside it is to be read as keV, whereas the
    // session reports the highest line energy in MeV.
    x.MinimumEnergyLabel = t("Photon minimum energy, keV:", "Минимальная энергия фотонов, кэВ:");
    x.VarianceReductionGroup = t("Variance reduction", "Понижение дисперсии");
    x.ExpTransformBox = t("Exponential transform", "Экспоненциальное преобразование");
    x.PParameterLabel = t("p-parameter", "p-параметр");
    x.Accept = t("Accept", "Принять");
    x.Cancel = t("Cancel", "Отмена");
    return x;
}

} // namespace

// Make is handed over as a function pointer, so it must keep taking just the edition and returning
// the record by value. Callers get a const reference and do not own the record; the session keeps
// its texts in a member of its own.
const TLumenarTexts& TLumenarTexts::For(TEdition edition)
{
    return TextsOfEdition(edition, &Make);
}
