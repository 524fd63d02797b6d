/*
 * Builds the table of Quillet's texts for one edition. Make fills a TQuilletTexts member by
 * member, choosing between an English and a Russian wording or setting one wording for both, and
 * TQuilletTexts::For gives the table to the forms and the session. Many texts are patterns whose
 * numbered places the callers fill with QString::arg, so both wordings of a pattern must use the
 * same numbers for the same values.
 */
#include "QuilletTexts.h"

#include "EditionTexts.h"

namespace {

TQuilletTexts Make(TEdition e)
{
    // English comes first, Russian second. Both are plain strings, so the compiler does not notice
    // a swapped pair.
    auto t = [e](const char* english, const char* russian) { return EditionText(e, english, russian); };
    TQuilletTexts x;
    x.Edition = e;
    // Texts set with QStringLiteral instead of t are the same in both editions.
    x.ApplicationTitle = QStringLiteral("Detector Response Generator v.1.4");
    x.MainCaption =
        t("Quillet - Detector response generator", "Quillet - Генератор функций отклика детекторов");
    x.DetectorGroup = t("Detector configuration", "Конфигурация детектора");
    x.Load = t("Load", "Загрузить");
    x.DetectorLabel = t("Detector:", "Детектор:");
    x.NotLoaded = t("Not loaded", "Не загружен");
    x.GridGroup = t("Energy grid, keV", "Сетка энергий, кэВ");
    x.EminLabel = QStringLiteral("Emin");
    x.EmaxLabel = QStringLiteral("Emax");
    x.PointsLabel = t("Number of points", "Число точек");
    x.Logarithmic = t("Logarithmic", "Логарифмическая");
    x.TrialsGroup = t("Number of trials, thousand", "Число испытаний, тыс");
    x.NminLabel = QStringLiteral("Nmin");
    x.NmaxLabel = QStringLiteral("Nmax");
    x.PrecisionGroup = t("Required precision, %", "Требуемая точность, %");
    x.PeaksLabel = t("Peaks", "Пики");
    x.ContinuumLabel = t("Continuum", "Континуум");
    x.AllPeaks = t("Apply to all peaks", "Для всех пиков");
    x.AllRegions = t("Apply to all regions", "Для всех областей");
    x.Calculate = t("Calculate", "Рассчитать");
    x.Terminate = t("Terminate", "Прервать");
    x.Save = t("Save", "Сохранить");
    x.Reset = t("Reset", "Сбросить");
    x.CalculationLog = t("Calculation log", "Протокол расчета");
    x.EfficienciesGroup = t("Absolute efficiencies", "Абсолютные эффективности");
    x.AchievedGroup = t("Achieved precision, %", "Достигнутая точность, %");
    x.AchievedPeaks = t("Peaks:", "Пики:");
    x.AchievedContinuum = t("Continuum :", "Континуум :");
    // These abbreviations are not translated; the hints below spell them out in Russian. In order
    // they say: full absorption peak, single escape peak, double escape peak, annihilation peak
    // and X-ray escape peak.
    x.FepLabel = QStringLiteral("FEP :");
    x.SepLabel = QStringLiteral("SEP :");
    x.DepLabel = QStringLiteral("DEP :");
    x.AnnihilationLabel = t("511 keV :", "511 кэВ :");
    x.XepLabel = QStringLiteral("XEP :");
    // The peak hints are Russian in both editions.
    x.FepHint = QStringLiteral("Пик полного поглощения");
    // One 511 keV annihilation photon leaves the detector, so a 3000 keV line has this peak at
    // 2489 keV.
    x.SepHint = QStringLiteral("Пик одиночного вылета");
    // Both annihilation photons leave: 3000 keV gives a peak at 1978 keV.
    x.DepHint = QStringLiteral("Пик двойного вылета");
    x.AnnihilationHint = QStringLiteral("Аннигиляционный пик");
    x.XepHint = QStringLiteral("Пик вылета рентгеновских квантов");
    x.RegionLabel = t("Region #%1 :", "Область №%1 :");
    x.WholeRangeLabel = t("Whole range :", "Весь диапазон :");
    // The density is per MeV although the energy axis is in keV. To get an efficiency from the
    // chart, convert the width first: 0.5 per MeV over 100 keV is 0.5 x 0.1 = 0.05.
    x.ContinuumChartTitle = t("Continuum, 1/MeV", "Континуум, 1/МэВ");
    x.EnergyAxis = t("Energy, keV", "Энергия, кэВ");
    x.ContinuumAxis = t("Efficiency density, 1/MeV", "Плотность эффективности, 1/МэВ");
    x.GridChartTitle = t("Energy grid", "Сетка энергий");
    x.LogX = QStringLiteral("Log X");
    x.LinX = QStringLiteral("Lin X");
    x.FileMenu = t("File", "Файл");
    x.DatabaseItem = t("Database", "База данных");
    x.ExitItem = t("Exit", "Выход");
    x.ParametersItem = t("Parameters", "Параметры");
    x.AboutItem = t("About", "О программе");

    x.DetectorRequired = t("Detector must be identified.", "Необходимо задать детектор.");
    x.DetectorNotFound = t("Detector #%1 not found.", "Детектор №%1 не найден.");
    // Number and name keep their places %1 and %2 in both wordings, since the caller fills them
    // without knowing the edition.
    x.DetectorNamedNotFound = t("Detector #%1 \"%2\" not found.", "Детектор №%1 \"%2\" не найден.");
    x.LoadFailed = t("The detector cannot be loaded: %1", "Детектор не может быть загружен: %1");
    x.TerminateQuestion = t("Do you want to terminate the calculation ?", "Вы хотите прервать расчет ?");
    // The line break sets the question on a line of its own; keep it in both wordings.
    x.ReplaceQuestion = t("There are calculation results for this detector.\nContinue ?",
                          "Для данного детектора имеются результаты расчетов.\nПродолжить ?");
    x.Saving = t("Saving calculation results...", "Сохранение результатов расчета...");
    x.SaveFailed = t("The response cannot be saved: %1", "Функция отклика не может быть сохранена: %1");
    x.NothingToSave = t("No point of the calculation counted a full-energy event: such a response is of no use and is "
                        "not saved. A stored response stays as it is.",
                        "Ни в одной точке расчета нет событий в пике полного поглощения: такая функция отклика "
                        "бесполезна и не сохраняется. Сохраненная функция отклика остается прежней.");
    x.CalculationStarted = t("Calculation started...", "Расчет начат...");
    x.Executed = t("E:%1 keV => Executed: %2 trials", "E:%1 кэВ => Выполнено: %2 испытаний");
    x.CalculationTerminatedStatus = t("Calculation terminated...", "Расчет прерван...");
    x.CalculationTerminated = t("Calculation terminated.", "Расчет прерван.");
    // Chained calls of arg fill the lowest number still open, so the values must be supplied in
    // the order point, points, keV, trials, time, whatever their place in the sentence.
    x.PointLine =
        t("Point %1 from %2 (%3 keV) => %4 trials for %5", "Точка %1 из %2 (%3 кэВ) => %4 испытаний за %5");
    x.TimeLeft = t("Time left: %1", "Осталось: %1");
    x.FewFullEnergyEvents =
        t("Point %1 (%2 keV): only %3 full-energy events in %4 trials; its fractions are not reliable",
          "Точка %1 (%2 кэВ): лишь %3 событий в пике полного поглощения на %4 испытаний; ее доли ненадежны");
    // The least number of events is a place to fill and not a number in the text, so the message
    // follows the limit the caller applies.
    x.FewFullEnergyPoints =
        t("%1 points counted fewer than %2 full-energy events: efficiencies of lines near them are not reliable",
          "В %1 точках меньше %2 событий в пике полного поглощения: эффективности линий рядом с ними ненадежны");
    // Takes the same two values in the same order as the completed text below, so one call can
    // fill either.
    x.ClosingTerminated =
        t("Calculation terminated: %1 points calculated for %2", "Расчет прерван: %1 точек рассчитано за %2");
    x.ClosingCompleted =
        t("Calculation completed: %1 points calculated for %2", "Расчет завершен: %1 точек рассчитано за %2");
    // The text asks for one point although a grid has at least two: a request for 1 is accepted
    // and ReadRunSettings raises it to 2.
    x.GridPointsRefused = t("The energy grid needs at least one point; %1 given. Nothing is calculated.",
                            "Для сетки энергий нужна хотя бы одна точка; задано %1. Расчет не выполняется.");
    // Equal energies are allowed by this wording, in step with the comparison in
    // RefusedQuilletKeys.
    x.GridRangeRefused = t("The energy grid needs Emin not above Emax; %1 keV and %2 keV given. Nothing is calculated.",
                           "Для сетки энергий нужно, чтобы Emin не превышал Emax; заданы %1 кэВ и %2 кэВ. Расчет не выполняется.");
    // The places match the three parts of an adjusted line from ReadRunSettings: NP=, 1 and 2 read
    // "Key NP= value 1 is out of range; 2 is used." The Russian wording names the value before the
    // key, which the numbered places permit.
    x.KeyIgnored = t("Key %1 value %2 is out of range; %3 is used.",
                     "Значение %2 ключа %1 вне допустимых пределов; используется %3.");

    // The line breaks belong to the text: the heading has one on either side, the two lines after
    // it end with one. Dropping one in a single wording would make the logs of the editions differ
    // in layout.
    x.CalculationHeading = t("\nCALCULATION #%1\n", "\nРАСЧЕТ №%1\n");
    x.DetectorLine = t("Detector - %1\n", "Детектор - %1\n");
    x.SourceDistanceLine = t("Source distance - %1 cm\n", "Расстояние до источника - %1 см\n");

    x.ProgressCaption = t("Quillet: Response calculation", "Quillet: Расчет функции отклика");
    x.CurrentPointLabel = t("Current point:", "Текущая точка:");
    x.CalculatedLabel = t("Calculated:", "Рассчитано:");
    x.TrialsLabel = t("Trials:", "Испытаний:");
    x.TimeLabel = t("Calculation time:", "Время расчета:");
    // Filled by the progress window with the points done and the points of the grid, as in "7 from
    // 20".
    x.CalculatedValue = t("%1 from %2", "%1 из %2");

    x.AttentionCaption = t("Attention", "Внимание");
    x.ResultsWillBeLost = t("Results will be lost. ", "Результаты будут потеряны. ");
    x.ContinueQuestion = t("Continue ?", "Продолжить ?");
    x.No = t("No", "Нет");
    x.Yes = t("Yes", "Да");
    x.AboutCaption = t("About", "О программе");
    x.AboutTitle = t("Detector response generator", "Генератор функций отклика детекторов");
    x.AboutVersion = t("Version 1.4, 2008", "Версия 1.4, 2008");
    x.AboutOk = QStringLiteral("OK");

    x.ChooserCaption = t("Detectors database", "База данных детекторов");
    x.Cancel = t("Cancel", "Отмена");
    x.NumberHeader = t("#", "№");
    x.NameHeader = t("Name", "Название");
    x.TypeHeader = t("Type", "Тип");
    x.ResponseHeader = t("Response", "Отклик");
    x.ResMatrixHeader = t("ResMatrix", "Матрица");
    x.SpectrumHeader = t("Spectrum", "Спектр");
    x.BrowserCaption = t("Detector response database", "База данных функций отклика");
    x.DeleteResponse = t("Delete response", "Удалить отклик");
    x.Close = t("Close", "Закрыть");
    x.DetectorHeader = t("Detector", "Детектор");
    x.PointsHeader = t("Points", "Точек");
    x.RangeHeader = t("Range, keV", "Диапазон, кэВ");
    // A mark that something exists, not an answer. Russian has different words for the two, so
    // this cannot be merged with Yes.
    x.Stored = t("Yes", "Есть");
    x.DeleteQuestion = t("Do you want to delete the response ?", "Вы хотите удалить функцию отклика ?");

    x.ParametersCaption = t("Calculation parameters", "Параметры расчета");
    // The title ends in the middle of a sentence that each label below completes, hence the
    // trailing blank and the case endings of the Russian labels. Reword title and labels together.
    x.ThresholdsGroup =
        t("Energy thresholds, keV, for the calculation of ", "Пороговые энергии, кэВ, для расчета ");
    x.ContinuumEminLabel = t("Compton continuum (Emin):", "Комптоновского континуума (Emin):");
    x.AnnihilationEminLabel =
        t("Annihilation photon escape peaks (Emin):", "Пиков вылета аннигиляционных квантов (Emin):");
    x.XRayEmaxLabel = t("X-ray escape peaks  (Emax):", "Пиков вылета рентгеновских квантов (Emax):");
    x.Accept = t("Accept", "Принять");
    // The label arrives with its own colon, giving for example "Compton continuum (Emin): invalid
    // value: abc".
    x.ParameterRejected = t("%1 invalid value: %2", "%1 недопустимое значение: %2");
    x.AnnihilationRaised = t("The library calculates the escape peaks above %1 keV only from %2 keV.",
                             "Библиотека рассчитывает пики вылета выше %1 кэВ только начиная с %2 кэВ.");
    return x;
}

} // namespace

const TQuilletTexts& TQuilletTexts::For(TEdition edition)
{
    // The result is a reference that forms hold on to: the progress window reads it at each
    // update. The table therefore has to outlive them.
    return TextsOfEdition(edition, &Make);
}
