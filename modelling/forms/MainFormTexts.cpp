/*
 * Holds the form's captions in both languages in one table keyed by object name, and writes them
 * onto the live components. ApplyMainFormCaptions goes through the table, finds the components
 * bearing each name below the form, and leaves it to SetCaption to choose the right property for
 * the kind of component. No language is remembered, so the same call serves the first display and
 * a later change of language. It reaches only components that exist at that moment: those built
 * afterwards need another call. MainFormText makes the choice between the two languages, for the
 * table and for message texts alike.
 */
#include "MainFormTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidget>

#include <array>

namespace {

// Captions of the set-up panel, the object page, the menus and the tool bars.
constexpr TMainFormCaption kCaptions[] = {
    {"DetectorList", "Detector", "Детектор"},
    {"DetGroup", "Detector", "Детектор"},
    {"Analayzer", "Analyzer", "Анализатор"},
    {"Collimators", "Collimator", "Коллиматор"},
    {"btnEditCreateDetector", "Edit/Create", "Редактировать/Создать"},
    {"btnEditCreateAnalyzer", "Edit/Create", "Редактировать/Создать"},
    {"btnEditCreateCollimator", "Edit/Create", "Редактировать/Создать"},
    {"btnViewDetector", "View", "Просмотр"},
    {"btnViewAnalyzer", "View", "Просмотр"},
    {"btnViewCollimator", "View", "Просмотр"},
    {"btnDeleteDetector", "Delete", "Удалить"},
    {"btnDeleteAnalyzer", "Delete", "Удалить"},
    {"btnDeleteCollimator", "Delete", "Удалить"},
    {"acDelObj", "Delete", "Удалить"},
    {"btnMatrix", "Calculate matrix", "Рассчитать матрицу"},
    {"btnDeleteMatrix", "Delete matrix", "Удалить матрицу"},
    {"btnSaveIni", "Save as in-file", "Сохранить как in-файл"},
    {"GroupBox2", "Objects", "Объекты"},
    {"PageObj", "Objects", "Объекты"},
    {"acObjCreate", "Edit/Create", "Создать/Редактировать"},
    {"GroupBox3", "Geometry measurement", "Геометрия измерения"},
    {"GroupBox5", "Object ---  Detector (cm)", "Объект---Детектор (см)"},
    {"btnDetOppositeObj", "Detector opposite the object", "Детектор напротив объекта"},
    {"BoxCentr", "Centre", "Центр"},
    {"rdgAxesCenter", "Coordinate origin", "Начало координат"},
    {"rdgAxesCenter0", "center", "в центре"},
    {"rdgAxesCenter1", "on the left", "слева"},
    {"DetPol0", "Flank", "сбоку"},
    {"DetPol1", "Above", "сверху"},
    {"btnDetModel", "Model", "Модель"},
    {"acDetModelFile", "Model file of the detector...", "Файл модели детектора..."},
    {"acDetModelBuilt", "Detector from its dimensions", "Детектор по его размерам"},
    {"acRenameDetector", "Rename the detector...", "Переименовать детектор..."},
    {"SourceBox", "Source", "Источник"},
    {"HSource", "Source", "Источник"},
    {"acSource", "Add source", "Добавить источник"},
    {"acEnerg", "Add energy range", "Добавить энергетический ряд"},
    {"acDelSource", "Delete ", "Удалить "},
    {"acEditSource", "Edit", "Редактировать"},
    {"acPasport", "File SRC", "Файлы SRC"},
    {"PageEff", "Efficiency", "Эффективность"},
    {"DelReult", "Several", "Несколько"},
    {"TBSet", "Settings", "Настройки"},
    {"TBLang", "Language", "Язык"},
    {"TBRus", "Russian", "Русский"},
    {"TBeng", "English", "Английский"},
    {"TBEdCr", "Edit/Create spectrometer", "Создать/Редактировать спектрометр"},
    {"TBSpectr", "Edit/Create", "Создать"},
    {"SpDetItem", "Detector", "Детектор"},
    {"SpAnalItem", "Analyzer", "Анализатор"},
    {"SpCollItem", "Collimator", "Коллиматор"},
    {"TBKamera", "Camera", "Камера"},
    {"TBView", "Camera", "Камера"},
    {"TBObj", "Object", "Объект"},
    {"HObject", "Object", "Объект"},
    {"TBStol", "WorkPlace", "Стол"},
    {"TBViewWork", "WorkPlace", "Стол"},
    {"TBDet", "Detector", "Детектор"},
    {"TBExit", "Exit", "Выход"},
    {"TBDatabases", "Databases", "Базы данных"},
    {"TBSpectrometer", "Spectrometer", "Спектрометр"},
    {"TBObject", "Object", "Объект"},
    {"TBSource", "Source", "Источник"},
    {"TBEff", "View", "Просмотр"},
    {"HBSpeColl", "Spectrometer---Collimator", "Спектрометр---Коллиматор"},
    {"MConf", "Configurations", "Конфигурация"},
    {"TBConf", "Configurations", "Конфигурация"},
    {"HToolbars", "Toolbars", "Панели инструментов"},
    {"HAdditional", "Additional", "Дополнительно"},
    {"TBDBCopyWithoutCalc", "Create database copy without calculation results", "Создать копию БД без расчетов"},
    {"HMenu", "Help", "Справка"},
    {"HAbout", "About", "О программе"},
    {"TBOnSpectr", "Generate spectra", "Генерировать спектр"},
    {"TBSchablon", "Template", "Шаблон"},
    {"TBCont", "Container", "Контейнеры"},
    {"TBLoadObj", "Load", "Загрузить"},
    {"TBICone", "Cone", "Конус"},
    {"TBSimpleCylinder", "Simple cylinder", "Простой цилиндр"},
    {"TBBohka", "Pipe", "Труба"},
    {"TBCist", "Cistern", "Цистерна"},
    {"TBpro", "Tube", "Пробирка"},
    {"TBItem8", "Parallelepiped", "Параллелепипед"},
    {"TBItem13", "Box with internal contamination", "Параллелепипед с внутр. загрязнением"},
    {"TBItem14", "Sphere", "Сфера"},
    {"TBItem15", "Angle bar", "Уголок"},
    {"TBItem16", "Double tee", "Двутавр"},
    {"TBComplexBox", "Composite parallelepiped", "Сложный параллелепипед"},
    {"TBRectPlate", "Rectangular plate", "Прямоугольная пластина"},
    {"TBComplexCylinder", "Composite cylinder", "Сложный цилиндр"},
    {"TBRoundPlate", "Round plate", "Круглая пластина"},
    {"TBExpPlate", "Exponential plate", "Экспоненциальная пластина"},
    {"acMaterial", "Materials", "Материалы"},
    {"acViewSpe", "Spectrum", "Спектр"},
    {"acEff", "View the efficiency", "Показать эффективность"},
    {"acCalcEff", "Calculate the efficiency", "Рассчитать эффективность"},
    {"lblDatabasesFolder", "Databases folder:", "Папка баз данных:"},
    {"JvSetDBServer", "Server link…", "Ссылка на сервер…"},
    {"lblScene", "The set-up scene", "Сцена установки"},
};

// Writes the text into the property that fits the object's class. An object of a class not named
// here is left unchanged, without an error, unless it is the page of a tab widget. A new kind of
// captioned component therefore needs its own branch.
void SetCaption(QObject* object, const QString& text)
{
    // An action passes its text on to the menus and buttons that show it, so those need no rows of
    // their own.
    if (auto* action = qobject_cast<QAction*>(object)) {
        action->setText(text);
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
        menu->setTitle(text);
    } else if (auto* bar = qobject_cast<QToolBar*>(object)) {
        // The toggle action is the entry that shows or hides the bar in a menu, so it has to carry
        // the same words as the bar's title.
        bar->setWindowTitle(text);
        bar->toggleViewAction()->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
        group->setTitle(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        // QAbstractButton is the common base of push buttons, tool buttons, check boxes and radio
        // buttons, so one branch serves them all.
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(object)) {
        label->setText(text);
    }
    // A page of a tab widget: its tab.
    if (auto* page = qobject_cast<QWidget*>(object)) {
        // QTabWidget keeps its pages in an inner stacked widget, so a page's direct parent is not
        // the tab widget and the search has to climb.
        for (QWidget* p = page->parentWidget(); p; p = p->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
                const int index = tabs->indexOf(page);
                // A widget lying deeper inside a page also finds the tab widget, but indexOf gives
                // -1 for it. Without this check, a button on a page would be treated like the page
                // itself.
                if (index >= 0)
                    tabs->setTabText(index, text);
                // Only the nearest tab widget counts; climbing on could not help, since the widget
                // is no page of an outer one.
                break;
            }
    }
}

} // namespace

// The English text comes before the Russian one, although the flag asks for Russian; swapped
// arguments would compile and show the wrong language.
QString MainFormText(bool russian, const char* english, const char* russianText)
{
    // The Cyrillic literals are read as UTF-8, so the source must be kept in that encoding.
    return QString::fromUtf8(russian ? russianText : english);
}

void ApplyMainFormCaptions(QWidget& form, bool russian)
{
    // For the row TBExit with russian set, each object named TBExit gets "Выход"; with it clear,
    // "Exit". Should two rows share a name, the later one would win.
    for (const TMainFormCaption& c : kCaptions) {
        // Latin-1 is enough here because the object names in the table are plain ASCII, unlike the
        // captions.
        const QString name = QString::fromLatin1(c.Name);
        const QString text = MainFormText(russian, c.English, c.Russian);
        // The search goes through all levels below the form but leaves out the form itself.
        // Several components of one name all get the text, and a name that nobody bears is passed
        // over silently, so a misspelt row shows only as a caption that stays untranslated.
        for (QObject* object : form.findChildren<QObject*>(name))
            SetCaption(object, text);
    }
}
