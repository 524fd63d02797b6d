// The efficiency plot's scale: round energies and efficiencies, titles with units, on an empty plot
// and over calibration points, in both languages.

#include "DovazTestSupport.h"

#include "DovazMainForm.h"
#include "DovazPlotWidget.h"
#include "Screenshots.h"

#include <QTest>

#include <cmath>

using namespace dovaz;

namespace {

using DovazPlotScale = dovaztest::DovazFixture;

// A value that reads as a whole mantissa 1 .. 9 times a power of ten ("200", "0.05", "1e-4").
bool RoundLogLabel(const QString& text)
{
    bool number = false;
    const double v = text.toDouble(&number);
    // The negated comparison also refuses NaN, so the logarithm below only gets values above zero.
    if (!number || !(v > 0))
        return false;
    // Dividing by the decade leaves the mantissa: "0.05" has a logarithm of about -1.3, the floor
    // is -2, and 0.05 / 0.01 gives 5. The 1e-9 keeps a power of ten whose logarithm lands just
    // under a whole number from coming out as 10 instead of 1.
    const double m = v / std::pow(10.0, std::floor(std::log10(v) + 1e-9));
    // The tolerance absorbs the rounding of the division; "0.25" gives 2.5 and is refused.
    return std::fabs(m - std::nearbyint(m)) < 1e-9;
}

// Owns a session together with the window built on it. The form is constructed from a reference to
// the session, so the session must be there first and go last.
struct TShownForm
{
    std::unique_ptr<TDovazSession> session;
    std::unique_ptr<TFrmEffEngine> form;

    TShownForm(std::unique_ptr<TDovazSession> s, QSize size) : session(std::move(s))
    {
        form = std::make_unique<TFrmEffEngine>(*session, nullptr);
        form->resize(size);
        form->show();
        // A non-fatal check, since gtest's ASSERT macros cannot be used in a constructor; the test
        // goes on even if the window never appears.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    ~TShownForm() { form.reset(); }
    QStringList Paint() const
    {
        // Grabbing renders the widget at once, without waiting for the event loop, so the texts
        // are read after a paint at the current size. The picture itself is dropped.
        form->Plot()->grab();
        return form->Plot()->ScaleTexts();
    }
};

TEST_F(DovazPlotScale, AnEmptyPlotShowsARoundScaleWithUnits)
{
    TShownForm shown(NewSession(), QSize(1100, 700));
    const QStringList texts = shown.Paint();
    EXPECT_TRUE(texts.contains(QStringLiteral("Energy, keV"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Efficiency"))) << texts.join(u'|').toStdString();
    for (const char* expected : {"10", "100", "1000", "0.001", "0.01", "0.1"})
        EXPECT_TRUE(texts.contains(QLatin1String(expected))) << expected << " in " << texts.join(u'|').toStdString();
    // Apart from the two titles, each text has to be a round number, so a stray label fails too.
    for (const QString& t : texts) {
        if (t != QStringLiteral("Energy, keV") && t != QStringLiteral("Efficiency")) {
            EXPECT_TRUE(RoundLogLabel(t)) << t.toStdString();
        }
    }
}

TEST_F(DovazPlotScale, CalibrationPointsGetDecadesAndTheirTwosAndFives)
{
    const QString src = Path("sources.src");
    efftest::WriteSourceFile(src);
    auto session = NewSession();
    session->ReplaceEngine(efftest::MeasuredDocument(src, QString()));
    session->Engine().LoadSRCFile();
    // The session moves into the helper here, so the engine is loaded beforehand and later steps
    // go through the form.
    TShownForm shown(std::move(session), QSize(1280, 800));
    shown.form->Actions().CalculateFromSource(efftest::SetName, efftest::SourceName);
    // The same window is resized with its points kept, so the scale must hold at both sizes.
    for (const QSize size : {QSize(1280, 800), QSize(960, 600)}) {
        shown.form->resize(size);
        const QStringList texts = shown.Paint();
        int numbers = 0;
        for (const QString& t : texts)
            if (t != shown.form->Plot()->EnergyTitle() && t != shown.form->Plot()->EfficiencyTitle()) {
                EXPECT_TRUE(RoundLogLabel(t)) << t.toStdString();
                ++numbers;
            }
        // The test source's lines from 60 to 1400 keV: at least 100, 1000 and a few efficiencies.
        EXPECT_GE(numbers, 5) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("100")) && texts.contains(QStringLiteral("1000")))
            << texts.join(u'|').toStdString();
    }
}

TEST(Screenshots, DovazoviziEmptyPlot)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    // Declared outside the loop so that the directory outlives both sessions.
    QTemporaryDir dir;
    for (const char* language : {"en", "ru"}) {
        const QString settings = dir.filePath(QStringLiteral("EfficiencySettings-%1.ini").arg(QLatin1String(language)));
        // One arg call fills both placeholders, so a percent sign in the path is not taken for a
        // placeholder.
        efftest::WriteText(settings, QStringLiteral("[General_settings]\r\nMaterialsMDB=%1\r\nLanguage=%2\r\n")
                                         .arg(QStringLiteral(SUITE_BIN_DIR),
                                              QLatin1String(language) == QLatin1String("ru") ? QStringLiteral("Russian")
                                                                                             : QStringLiteral("English")));
        TShownForm shown(std::make_unique<TDovazSession>(dir.path(), settings), QSize(1366, 740));
        EXPECT_FALSE(suite::test::SaveScreenshot(*shown.form, "Dovazovizi", "main-empty", language).isEmpty());
    }
}

} // namespace
