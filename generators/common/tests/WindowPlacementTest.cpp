// The window placement line of the generator programs' settings files.

#include "WindowPlacement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

// Checks the text form of a window placement, its exchange with real windows, and the settings
// file that keeps it. Two helpers turn a placement into its line and back through string streams,
// so a test can compare all ten numbers as one string. The window tests take a placement from a
// form and apply it to another, including rectangles that must be refused. The last test changes
// the process environment and folder permissions and puts both back before it ends.
std::string Written(const WWindowPlacement& p)
{
    std::ostringstream out;
    WriteWindowPlacement(out, p);
    return out.str();
}

WWindowPlacement Read(const std::string& text)
{
    WWindowPlacement p;
    std::istringstream in(text);
    ReadWindowPlacement(in, p);
    return p;
}

TEST(WindowPlacement, DefaultIsARestored640By480WindowAtTheOrigin)
{
    const WWindowPlacement p;
    EXPECT_EQ(Written(p), "[0,1,-1,-1,-1,-1,0,0,639,479]");
}

TEST(WindowPlacement, WrittenLineReadsBackEveryValue)
{
    WWindowPlacement p;
    // The line holds flags, showCmd, the minimized x and y, the maximized x and y, then left, top,
    // right and bottom. Negative values must keep their sign.
    p.flags = 2;
    p.showCmd = 3;
    p.ptMinPosition = {-32000, -32000};
    p.ptMaxPosition = {-8, -31};
    p.rcNormalPosition = {-100, 20, 650, 500};
    const std::string line = Written(p);
    EXPECT_EQ(line, "[2,3,-32000,-32000,-8,-31,-100,20,650,500]");
    EXPECT_EQ(Written(Read(line)), line);
}

TEST(WindowPlacement, ReadingTakesSeparatorsAsTheyComeAndStopsAtTheFirstUnreadableNumber)
{
    struct
    {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"[0;1;-1;-1;-1;-1;10;20;650;500]", "[0,1,-1,-1,-1,-1,10,20,650,500]"},
        {"  [ 0 , 1 , 5 , 6 , 7 , 8 , 10 , 20 , 650 , 500 ] ", "[0,1,5,6,7,8,10,20,650,500]"},
        {"[0,1", "[0,1,-1,-1,-1,-1,0,0,639,479]"},
        {"[0,2,x,4,5,6,7,8,9,10]", "[0,2,-1,-1,-1,-1,0,0,639,479]"},
        {"", "[0,1,-1,-1,-1,-1,0,0,639,479]"},
    };
    // Numbers read before the stop are kept and the rest stay at their defaults: in the case with
    // x, showCmd becomes 2 although the eight values after it are never taken.
    for (const auto& c : cases)
        EXPECT_EQ(Written(Read(c.Text)), c.Expected) << c.Text;
}

TEST(WindowPlacement, FormPlacementKeepsTheNormalGeometryAndNoMinimizedPositionFlag)
{
    QMainWindow form;
    form.setGeometry(40, 60, 300, 200);
    const WWindowPlacement p(form);
    EXPECT_EQ(p.flags & WWindowPlacement::WPF_SETMINPOSITION, 0u);
    EXPECT_EQ(p.showCmd, WWindowPlacement::SW_SHOWNORMAL);
    EXPECT_EQ(p.rcNormalPosition.Left, 40);
    EXPECT_EQ(p.rcNormalPosition.Top, 60);
    // Right and bottom are position plus size, 40 + 300 = 340 and 60 + 200 = 260, one more than
    // QRect::right() and QRect::bottom() would give.
    EXPECT_EQ(p.rcNormalPosition.Right, 340);
    EXPECT_EQ(p.rcNormalPosition.Bottom, 260);

    QMainWindow other;
    EXPECT_TRUE(p.ApplyTo(other));
    EXPECT_EQ(other.geometry(), QRect(40, 60, 300, 200));

    WWindowPlacement empty;
    // Left equals right, so the rectangle has no width: ApplyTo reports false and leaves the
    // window where the previous placement put it.
    empty.rcNormalPosition = {10, 10, 10, 50};
    EXPECT_FALSE(empty.ApplyTo(other));
    EXPECT_EQ(other.geometry(), QRect(40, 60, 300, 200));
}

TEST(WindowPlacement, SettingsFileHoldsOneLineAndStartsRestored)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Lumenar.ini");
    WWindowPlacement p;
    p.showCmd = WWindowPlacement::SW_SHOWMAXIMIZED;
    p.rcNormalPosition = {10, 20, 650, 500};
    ASSERT_TRUE(WritePlacementFile(file, p));
    std::ifstream in(file.toStdString(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole file is compared, so nothing may follow the closing bracket, not even a line end.
    EXPECT_EQ(content, "[0,3,-1,-1,-1,-1,10,20,650,500]");

    WWindowPlacement back;
    ASSERT_TRUE(ReadPlacementFile(file, back));
    // The file says 3, yet reading gives the normal state: a window closed maximized starts
    // restored, with its normal rectangle kept.
    EXPECT_EQ(back.showCmd, WWindowPlacement::SW_SHOWNORMAL);
    EXPECT_EQ(back.rcNormalPosition.Right, 650);

    WWindowPlacement untouched;
    EXPECT_FALSE(ReadPlacementFile(dir.filePath("missing.ini"), untouched));
    // Writing does not create the folders on the way to the file; it reports false.
    EXPECT_FALSE(WritePlacementFile(dir.filePath("no/such/folder/Lumenar.ini"), p));
}

TEST(WindowPlacement, AWindowComesBackToTheSamePlaceRunAfterRun)
{
    // Each start applies the line of the last close, shows the window and closes it again: the
    // place must not creep, resizable or of fixed size.
    for (const bool fixedSize : {false, true}) {
        WWindowPlacement saved;
        // 520 - 120 = 400 wide and 390 - 90 = 300 high, the same as the fixed size below, so both
        // kinds of window can match the line exactly.
        saved.rcNormalPosition = {120, 90, 520, 390};
        for (int run = 0; run < 3; ++run) {
            QMainWindow form;
            if (fixedSize)
                form.setFixedSize(400, 300);
            ASSERT_TRUE(saved.ApplyTo(form));
            form.show();
            // Lets Qt handle the events of showing the window before its place is read back.
            QCoreApplication::processEvents();
            const WWindowPlacement closed(form);
            EXPECT_EQ(Written(closed), Written(saved)) << "run " << run << (fixedSize ? " fixed" : "");
            // The next run starts from what this one read, so even a shift of one pixel per run
            // would show.
            saved = closed;
        }
    }
}

TEST(WindowPlacement, APlacementOffEveryScreenKeepsTheDefaultPlace)
{
    QMainWindow form;
    form.setGeometry(30, 40, 300, 200);
    WWindowPlacement far;
    // 640 by 480, so the rectangle itself is sound and only its position can be the reason for
    // refusal. The second one below overlaps usual screen heights but ends at x = -4000, left of
    // the screen.
    far.rcNormalPosition = {40000, 30000, 40640, 30480};
    EXPECT_FALSE(far.ApplyTo(form));
    EXPECT_EQ(form.geometry(), QRect(30, 40, 300, 200));
    far.rcNormalPosition = {-5000, 10, -4000, 500};
    EXPECT_FALSE(far.ApplyTo(form));
    EXPECT_EQ(form.geometry(), QRect(30, 40, 300, 200));
}

TEST(WindowPlacement, SettingsFileFallsBackWhenTheConfigFolderCannotBeMade)
{
    QTemporaryDir dir;
    // Null when the variable is not set, which the end of the test tells apart from set but empty,
    // so that the environment returns to exactly what it was.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // A file where the config folder would go: it can never be made.
    QFile blocker(dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    QDir(dir.path()).mkdir("program");
    const QString program = dir.filePath("program");
    QString problem;
    // With the config folder impossible to make, the settings file goes into the program folder.
    EXPECT_EQ(GeneratorSettingsFile(program, "Wendal.ini", &problem), QDir(program).filePath("Wendal.ini"));

    // A folder the program cannot write: no settings file, and the reason.
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Emptied so that any text found afterwards comes from the second call.
    problem.clear();
    const QString file = GeneratorSettingsFile(program, "Wendal.ini", &problem);
    // Write permission comes back before the checks, so the temporary folder can be cleared
    // whatever their outcome.
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The root user may write regardless of the permission bits, so the refusal can be expected
    // only for other users.
    if (getuid() != 0) {
        EXPECT_TRUE(file.isEmpty()) << file.toStdString();
        EXPECT_FALSE(problem.isEmpty());
    }
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

} // namespace
