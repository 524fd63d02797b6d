/*
 * Holds the user-visible captions of the dovaz windows in English and Russian, as two independent
 * tables, TDovazTexts and TMainTexts. A builder function per language fills a table by value, and
 * the matching For() keeps the results in static objects and hands out a const reference chosen by
 * the language name. The chosen language is not remembered here, so a caller that switches
 * language has to call For() again and set its captions anew. The two builders of a table assign
 * the same fields in the same order, which lets them be compared side by side when a text is
 * added.
 */
#include "DovazMainTexts.h"

namespace dovaz {

namespace {

// Fills a local table field by field and returns it by value; TDovazTexts::For() calls it once and
// keeps the result. The compiler does not notice a field left unassigned, so a new field needs a
// line both here and in FrameRussian().
TDovazTexts FrameEnglish()
{
    TDovazTexts t;
    // In Qt menu texts the ampersand marks the next letter as the keyboard mnemonic, so "&File"
    // shows as "File" and opens with Alt+F. Letters should stay distinct within one menu bar or
    // menu.
    t.File = QStringLiteral("&File");
    t.Calibration = QStringLiteral("&Calibration");
    t.Open = QStringLiteral("Open...");
    t.AddData = QStringLiteral("Add data from file...");
    t.Save = QStringLiteral("Save");
    t.SaveAs = QStringLiteral("Save as...");
    t.SaveEfa = QStringLiteral("Save calibration file as...");
    // Qt file dialogs take the pattern from the parentheses at the end of the filter. This filter
    // and the next both end in *.efa, so the extension alone does not tell the two formats apart;
    // only the label in front does.
    t.SaveEfaFilterNew = QStringLiteral("Calibration files (*.efa)");
    t.SaveEfaFilterOld = QStringLiteral("(EffEngine material format) Calibration files (*.efa)");
    t.OpenSrc = QStringLiteral("Open etalons file...");
    t.Clear = QStringLiteral("Clear");
    t.New = QStringLiteral("New");
    t.Report = QStringLiteral("Report...");
    t.Exit = QStringLiteral("Exit");
    t.StartCalibration = QStringLiteral("Start calibration");
    t.ApplyToSpectrum = QStringLiteral("Apply to spectrum");
    t.StartSrcbook = QStringLiteral("Launch Srcbook...");
    // Quotes the caption of StartCalibration word for word, so the two texts have to change
    // together, in each language.
    t.ViewModeWarning = QStringLiteral("Calibration in view mode!\nTo start calibration press \"Start calibration\" button.");
    // Two adjacent literals that the compiler joins into one string; a comma between them would
    // break the macro call. Qt splits the result at ";;" into four filters, the first of which
    // matches both *.efr and *.efa. A translation has to keep the separators and the patterns
    // untouched.
    t.OpenFilter = QStringLiteral("Dovazovizi registration and calibration files (*.efr *.efa);;"
                                  "Dovazovizi registration files (*.efr);;Calibration files (*.efa);;All files (*)");
    t.SaveFilterNew = QStringLiteral("Dovazovizi registration files (*.efr)");
    t.SaveFilterOld = QStringLiteral("(EffEngine material format) Dovazovizi registration files (*.efr)");
    t.SrcFilter = QStringLiteral("Etalon sources files (*.src);;All files (*)");
    // This label and the next two end in a colon and a space, so a value can be appended directly.
    // The fields of the same names in TMainTexts have neither and are not interchangeable with
    // these.
    t.Geometry = QStringLiteral("Geometry: ");
    t.Distance = QStringLiteral("Distance, cm: ");
    t.ChiSquare = QStringLiteral("Chi-square: ");
    return t;
}

// Russian counterpart of FrameEnglish(). QStringLiteral turns the text into UTF-16 at compile
// time, so the Cyrillic comes out right only if the compiler reads this source in the encoding it
// was saved in.
TDovazTexts FrameRussian()
{
    TDovazTexts t;
    // Mnemonics are picked per language from the translated word, here Ф, and need not match the
    // English letter.
    t.File = QStringLiteral("&Файл");
    t.Calibration = QStringLiteral("&Калибровка");
    t.Open = QStringLiteral("Открыть...");
    t.AddData = QStringLiteral("Добавить данные из файла...");
    t.Save = QStringLiteral("Сохранить");
    t.SaveAs = QStringLiteral("Сохранить как...");
    t.SaveEfa = QStringLiteral("Сохранить файл калибровки как...");
    t.SaveEfaFilterNew = QStringLiteral("Файлы калибровки (*.efa)");
    t.SaveEfaFilterOld = QStringLiteral("(формат материала EffEngine) Файлы калибровки (*.efa)");
    t.OpenSrc = QStringLiteral("Открыть файл эталонов...");
    t.Clear = QStringLiteral("Очистить");
    t.New = QStringLiteral("Новая");
    t.Report = QStringLiteral("Отчёт...");
    t.Exit = QStringLiteral("Выход");
    t.StartCalibration = QStringLiteral("Начать калибровку");
    t.ApplyToSpectrum = QStringLiteral("Применить к спектру");
    t.StartSrcbook = QStringLiteral("Запустить Srcbook...");
    // The quoted button name repeats the Russian StartCalibration text and has to follow it if
    // that changes.
    t.ViewModeWarning = QStringLiteral("Калибровка в режиме просмотра!\nЧтобы начать калибровку, нажмите кнопку \"Начать калибровку\".");
    // Same four filters in the same order as in English, so a filter's position means the same in
    // both languages.
    t.OpenFilter = QStringLiteral("Файлы регистрации и калибровки (*.efr *.efa);;"
                                  "Файлы регистрации эффективности (*.efr);;Файлы калибровки (*.efa);;Все файлы (*)");
    t.SaveFilterNew = QStringLiteral("Файлы регистрации эффективности (*.efr)");
    t.SaveFilterOld = QStringLiteral("(формат материала EffEngine) Файлы регистрации эффективности (*.efr)");
    t.SrcFilter = QStringLiteral("Файлы эталонных источников (*.src);;Все файлы (*)");
    t.Geometry = QStringLiteral("Геометрия: ");
    t.Distance = QStringLiteral("Расстояние, см: ");
    t.ChiSquare = QStringLiteral("Хи-квадрат: ");
    return t;
}

} // namespace

// Returns a reference to a static table that lives until program exit, so callers may keep it
// without owning it.
const TDovazTexts& TDovazTexts::For(const QString& language)
{
    // Both languages are built on the first call, whichever is asked for; later calls only pick
    // one. C++11 makes this initialisation run once even if several threads arrive together.
    static const TDovazTexts english = FrameEnglish();
    static const TDovazTexts russian = FrameRussian();
    // compare() gives 0 on equality, and case is ignored: "Russian" and "RUSSIAN" select the
    // Russian table, while "ru", an empty string or an unknown name falls back to English.
    return language.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0 ? russian : english;
}

namespace {

// Fills the larger table for TMainTexts::For(). Both unnamed namespace blocks of this source are
// one and the same namespace, and functions cannot differ by return type alone, which is why the
// builders of the other table carry the Frame prefix.
TMainTexts English()
{
    TMainTexts t;
    t.Edit = QStringLiteral("&Edit");
    t.Actions = QStringLiteral("&Actions");
    // The mnemonic is P because "&Actions" already takes A. In Russian the two words start with
    // different letters, so there the first letter serves.
    t.Approximation = QStringLiteral("A&pproximation");
    t.Options = QStringLiteral("&Options");
    t.Help = QStringLiteral("&Help");
    t.View = QStringLiteral("&View");
    t.Filters = QStringLiteral("Filters");
    t.SelectColor = QStringLiteral("Select color");
    t.CurrentNuclide = QStringLiteral("Current nuclide...");
    t.AllExcept = QStringLiteral("AllNuclides except current...");
    t.AllNuclides = QStringLiteral("All nuclides...");
    t.Delete = QStringLiteral("Delete");
    t.DeleteUnchecked = QStringLiteral("Delete unchecked");
    t.HideUnchecked = QStringLiteral("Hide unchecked");
    t.Collapse = QStringLiteral("Collapse");
    t.Expand = QStringLiteral("Expand");
    t.Copy = QStringLiteral("&Copy");
    t.Paste = QStringLiteral("&Paste");
    t.Undo = QStringLiteral("Undo");
    t.Redo = QStringLiteral("Redo");
    // Differs from the next caption only by the trailing dots, which by desktop convention
    // announce that a command asks for more input. The pair CalculateDialog and
    // CalculateEfficiency is told apart in the same way, so the dots should not be dropped.
    t.RecalcMenu = QStringLiteral("Recalc efficiency to material");
    t.RecalcOne = QStringLiteral("Recalc efficiency to material...");
    t.RecalcAll = QStringLiteral("Recalc efficiency of all nucliodes to material...");
    t.EdgeCorrection = QStringLiteral("Edge correction");
    t.ContainerCorrection = QStringLiteral("Container correction");
    t.CalculateDialog = QStringLiteral("Calculate efficiency...");
    t.CalculateEfficiency = QStringLiteral("Calculate efficiency");
    t.Dovazovizi = QStringLiteral("Efficiency");
    t.Absolute = QStringLiteral("Absolute");
    t.Relative = QStringLiteral("Relative");
    t.ChangeZones = QStringLiteral("Change zones...");
    t.AddZone = QStringLiteral("Add zone");
    t.CancelApproximation = QStringLiteral("Cancel approximation");
    t.ShowCalibrations = QStringLiteral("Show calibrations...");
    t.Preferences = QStringLiteral("Preferences...");
    t.Properties = QStringLiteral("Properties...");
    t.About = QStringLiteral("About...");
    t.FullScreen = QStringLiteral("Full screen");
    t.CancelZoom = QStringLiteral("Cancel zoom");
    t.DisplayOptions = QStringLiteral("Display options");
    t.Scale = QStringLiteral("Scale");
    t.AdditionalScale = QStringLiteral("Additional scale");
    t.ScaleColor = QStringLiteral("Scale color");
    t.BackgroundColor = QStringLiteral("Background  color");
    t.CurveColor = QStringLiteral("Calibration curve color");
    t.ErrorCurveColor = QStringLiteral("Error curve color");
    t.Columns = QStringLiteral("Columns");
    // Captions are identified by position: index 5 is the efficiency, 6 its neighbour
    // "Uncertainty, %", 7 the area and 8 "Uncertainty" without the percent sign. Both languages
    // list twelve entries in this order; inserting or moving one in a single language would shift
    // the headings after it.
    t.LinesColumns = {QStringLiteral("Nuclide / Energy, keV"), QStringLiteral("Color"), QStringLiteral("Geometry"),
                      QStringLiteral("Material"), QStringLiteral("Detector"), QStringLiteral("Efficiency"),
                      QStringLiteral("Uncertainty, %"), QStringLiteral("Area"), QStringLiteral("Uncertainty"),
                      QStringLiteral("Intensity"), QStringLiteral("Deviation, %"), QStringLiteral("Chi-square")};
    // The halves around each slash line up across the columns: source, geometry, date on the left
    // and nuclide, activity, uncertainty on the right. Translations keep that order.
    t.SourcesColumns = {QStringLiteral("Source / Nuclide"), QStringLiteral("Geometry / Activity"),
                        QStringLiteral("Date / Uncertainty"), QStringLiteral("Source set")};
    t.ManualColumns = {QStringLiteral("Energy, keV"), QStringLiteral("Nuclide")};
    t.EtalonsPage = QStringLiteral("Use data from etalons file");
    t.ManualPage = QStringLiteral("Manual data input");
    t.Filter = QStringLiteral("Filter:");
    t.Identification = QStringLiteral("Identification");
    t.Source = QStringLiteral("Source");
    t.ActivityGroup = QStringLiteral("Activity, Bq");
    t.RelativeBox = QStringLiteral("Relative");
    t.ErrorPercent = QStringLiteral("Error, %");
    t.AttestationDate = QStringLiteral("Attestation date");
    t.ActivityLabel = QStringLiteral("Activity");
    t.EnergyFilter = QStringLiteral("Energy filter");
    t.ApplyFilter = QStringLiteral("Apply filter");
    t.MinEnergy = QStringLiteral("Min energy:");
    t.MaxEnergy = QStringLiteral("Max energy:");
    t.UncertaintyFilter = QStringLiteral("Uncertainty filter");
    t.ApplyToAll = QStringLiteral("Apply to all data");
    // The text is "Filter", not "Apply"; together with Skip it forms the choice between filtering
    // and not filtering. The caption "Apply filter" belongs to ApplyFilter.
    t.Apply = QStringLiteral("Filter");
    t.Skip = QStringLiteral("No filter");
    t.Geometries = QStringLiteral("Geometries");
    t.Detectors = QStringLiteral("Detectors");
    t.Materials = QStringLiteral("Materials");
    // The panel captions carry no ampersand, unlike the File and Edit menu titles, so they are
    // kept as separate fields.
    t.FilePanel = QStringLiteral("File");
    t.EditPanel = QStringLiteral("Edit");
    // The unit on its own. Captions such as "Energy, keV" spell it out themselves and do not
    // change with this field.
    t.KeV = QStringLiteral("keV");
    t.PlotEnergyAxis = QStringLiteral("Energy, keV");
    t.PlotEfficiencyAxis = QStringLiteral("Efficiency");
    t.ChiSquare = QStringLiteral("Chi-square");
    t.Geometry = QStringLiteral("Geometry");
    t.Distance = QStringLiteral("Distance, cm");
    t.UnableToDisplay = QStringLiteral("Unable to correctly display the data");
    t.ErrorCaption = QStringLiteral("Error!");
    t.Attention = QStringLiteral("Attention");
    return t;
}

// Russian counterpart of English(), with the same fields in the same order; the encoding condition
// given for FrameRussian() holds here too.
TMainTexts Russian()
{
    TMainTexts t;
    t.Edit = QStringLiteral("&Правка");
    t.Actions = QStringLiteral("&Действия");
    t.Approximation = QStringLiteral("&Аппроксимация");
    t.Options = QStringLiteral("&Настройки");
    t.Help = QStringLiteral("&Справка");
    t.View = QStringLiteral("&Вид");
    t.Filters = QStringLiteral("Фильтры");
    t.SelectColor = QStringLiteral("Выбрать цвет");
    // This and the next two captions are in the genitive and read as a continuation of "Выбрать
    // цвет" above. Used on their own, they would be incomplete phrases.
    t.CurrentNuclide = QStringLiteral("Текущего нуклида...");
    t.AllExcept = QStringLiteral("Всех нуклидов, кроме текущего...");
    t.AllNuclides = QStringLiteral("Всех нуклидов...");
    t.Delete = QStringLiteral("Удалить");
    t.DeleteUnchecked = QStringLiteral("Удалить неотмеченные");
    t.HideUnchecked = QStringLiteral("Скрыть неотмеченные");
    t.Collapse = QStringLiteral("Свернуть");
    t.Expand = QStringLiteral("Развернуть");
    t.Copy = QStringLiteral("&Копировать");
    t.Paste = QStringLiteral("&Вставить");
    t.Undo = QStringLiteral("Отменить");
    t.Redo = QStringLiteral("Повторить");
    t.RecalcMenu = QStringLiteral("Пересчёт эффективности на материал");
    t.RecalcOne = QStringLiteral("Пересчитать эффективность на материал...");
    t.RecalcAll = QStringLiteral("Пересчитать эффективность всех нуклидов на материал...");
    t.EdgeCorrection = QStringLiteral("Поправка на край поглощения");
    t.ContainerCorrection = QStringLiteral("Поправка на контейнер");
    t.CalculateDialog = QStringLiteral("Рассчитать эффективность...");
    t.CalculateEfficiency = QStringLiteral("Рассчитать эффективность");
    t.Dovazovizi = QStringLiteral("Эффективность");
    t.Absolute = QStringLiteral("Абсолютная");
    t.Relative = QStringLiteral("Относительная");
    t.ChangeZones = QStringLiteral("Изменить зоны...");
    t.AddZone = QStringLiteral("Добавить зону");
    t.CancelApproximation = QStringLiteral("Отменить аппроксимацию");
    t.ShowCalibrations = QStringLiteral("Показать калибровки...");
    t.Preferences = QStringLiteral("Параметры...");
    t.Properties = QStringLiteral("Свойства...");
    t.About = QStringLiteral("О программе...");
    t.FullScreen = QStringLiteral("Во весь экран");
    t.CancelZoom = QStringLiteral("Отменить увеличение");
    t.DisplayOptions = QStringLiteral("Параметры отображения");
    t.Scale = QStringLiteral("Шкала");
    t.AdditionalScale = QStringLiteral("Дополнительная шкала");
    t.ScaleColor = QStringLiteral("Цвет шкалы");
    t.BackgroundColor = QStringLiteral("Цвет фона");
    t.CurveColor = QStringLiteral("Цвет калибровочной кривой");
    t.ErrorCurveColor = QStringLiteral("Цвет кривой погрешности");
    t.Columns = QStringLiteral("Столбцы");
    // "Погрешность, %" at index 6 and "Погрешность" at index 8 differ only by the percent sign, so
    // columns are better told apart by index than by text.
    t.LinesColumns = {QStringLiteral("Нуклид / Энергия, кэВ"), QStringLiteral("Цвет"), QStringLiteral("Геометрия"),
                      QStringLiteral("Материал"), QStringLiteral("Детектор"), QStringLiteral("Эффективность"),
                      QStringLiteral("Погрешность, %"), QStringLiteral("Площадь"), QStringLiteral("Погрешность"),
                      QStringLiteral("Интенсивность"), QStringLiteral("Отклонение, %"), QStringLiteral("Хи-квадрат")};
    t.SourcesColumns = {QStringLiteral("Источник / Нуклид"), QStringLiteral("Геометрия / Активность"),
                        QStringLiteral("Дата / Погрешность"), QStringLiteral("Набор источников")};
    t.ManualColumns = {QStringLiteral("Энергия, кэВ"), QStringLiteral("Нуклид")};
    t.EtalonsPage = QStringLiteral("Из файла эталонов");
    t.ManualPage = QStringLiteral("Ручной ввод");
    t.Filter = QStringLiteral("Фильтр:");
    t.Identification = QStringLiteral("Идентификация");
    t.Source = QStringLiteral("Источник");
    t.ActivityGroup = QStringLiteral("Активность, Бк");
    t.RelativeBox = QStringLiteral("Относительная");
    t.ErrorPercent = QStringLiteral("Погрешность, %");
    t.AttestationDate = QStringLiteral("Дата аттестации");
    t.ActivityLabel = QStringLiteral("Активность");
    t.EnergyFilter = QStringLiteral("Фильтр по энергии");
    t.ApplyFilter = QStringLiteral("Применить фильтр");
    t.MinEnergy = QStringLiteral("Мин. энергия:");
    t.MaxEnergy = QStringLiteral("Макс. энергия:");
    t.UncertaintyFilter = QStringLiteral("Фильтр по погрешности");
    t.ApplyToAll = QStringLiteral("Ко всем данным");
    t.Apply = QStringLiteral("Фильтр");
    t.Skip = QStringLiteral("Без фильтра");
    t.Geometries = QStringLiteral("Геометрии");
    t.Detectors = QStringLiteral("Детекторы");
    t.Materials = QStringLiteral("Материалы");
    t.FilePanel = QStringLiteral("Файл");
    t.EditPanel = QStringLiteral("Правка");
    t.KeV = QStringLiteral("кэВ");
    t.PlotEnergyAxis = QStringLiteral("Энергия, кэВ");
    t.PlotEfficiencyAxis = QStringLiteral("Эффективность");
    t.ChiSquare = QStringLiteral("Хи-квадрат");
    t.Geometry = QStringLiteral("Геометрия");
    t.Distance = QStringLiteral("Расстояние, см");
    t.UnableToDisplay = QStringLiteral("Невозможно корректно отобразить данные");
    t.ErrorCaption = QStringLiteral("Ошибка!");
    t.Attention = QStringLiteral("Внимание");
    return t;
}

} // namespace

// Works like TDovazTexts::For() but with its own statics and its own comparison. A new language or
// spelling has to be added in both functions, otherwise the same language name would yield
// captions in two different languages.
const TMainTexts& TMainTexts::For(const QString& language)
{
    static const TMainTexts english = English();
    static const TMainTexts russian = Russian();
    return language.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0 ? russian : english;
}

} // namespace dovaz
