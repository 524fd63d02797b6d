// The numeric edits of the generator main forms: bounding, steps, page steps, Esc and Enter.

#include "NumericEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Checks numeric edits first as bare rules and then as widgets driven by keys, clicks and focus
// changes. A rule holds lower and upper bound, step, page step, a whole-number flag and the
// format; it turns text into a number, steps it within the bounds and writes it back. The widget
// adds what depends on focus: typed text is judged when the edit is left, and Esc returns to the
// value on entry. The widget tests need an active window, as focus does not move without one.
const TEditRule ChannelWidth{0.1, 100, 0.1, 1, false, TEditFormat::General};
const TEditRule Precision{0.01, 100, 1, 10, false, TEditFormat::Fixed2};
const TEditRule MaxTrials{100, 1000000, 100, 1000, true, TEditFormat::Integer};

TEST(NumericEditRule, BoundsStepsAndFormats)
{
    struct
    {
        const char* Name;
        TEditRule Rule;
        QString Text;
        // Zero applies the bounds and the format alone, without a step.
        double Delta;
        QString Expected;
    } cases[] = {
        {"MinimumAboveMaximum", TEditRule{0, 10000, 10, 100, true, TEditFormat::Integer}, "20000", 0,
         "10000"},
        {"PageUpToTheTop", MaxTrials, "999500", 1000, "1000000"},
        {"PageUpAtTheTop", MaxTrials, "1000000", 1000, "1000000"},
        {"IntegerStepTruncates", MaxTrials, "150.7", 100, "250"},
        {"PrecisionUp", Precision, "0.01", 1, "1.01"},
        {"PrecisionBackDown", Precision, "1.01", -1, "0.01"},
        {"PrecisionDownToTheBottom", Precision, "0.5", -1, "0.01"},
        {"NotANumberIsTheLowerBound", Precision, "abc", 0, "0.01"},
        {"NegativeIsTheLowerBound", ChannelWidth, "-5", 0, "0.1"},
        {"GeneralFormat", ChannelWidth, "10.0", 0, "10"},
        {"GeneralFormatHalf", ChannelWidth, "0.4", 0.1, "0.5"},
    };
    for (const auto& c : cases) {
        // Text goes to a number, through the step and back to text. For example 999500 plus 1000
        // is held at 1000000, 0.5 minus 1 at 0.01, and 150.7 plus 100 gives 250 because the
        // fraction is dropped. Text that is no number is read as the lower bound here, while the
        // widget refuses it.
        const double v = c.Rule.Stepped(c.Rule.Read(c.Text), c.Delta);
        EXPECT_EQ(c.Rule.Text(v), c.Expected) << c.Name;
    }
}

class NumericEditWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(200, 60);
        // The window is the parent and deletes both edits when the fixture is destroyed after each
        // test.
        edit = new TNumericEdit("Edit1", ChannelWidth, &window);
        edit->SetFieldName("Channel width");
        // Gives the focus somewhere to go, so that a test can leave the numeric edit.
        other = new QLineEdit(&window);
        other->move(0, 30);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;
    TNumericEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};

// Text that is no number, or a number beyond a limit, is refused when the edit is left: the value
// on entry comes back, with the field's name and the reason; nothing is cut to the range silently.
TEST_F(NumericEditWidget, LeavingRefusesTextThatIsNoNumberOrBeyondALimit)
{
    const struct
    {
        const char* Typed;
        const char* Shown;
        const char* Refusal; // empty when taken
    } cases[] = {
        {"abc", "10", "Channel width: \"abc\" is not a number; the value stays 10."},
        {"", "10", "Channel width: \"\" is not a number; the value stays 10."},
        {"7,5", "10", "Channel width: \"7,5\" is not a number; the value stays 10."},
        {" 12.5 ", "12.5", ""},
        {"100", "100", ""},
        {"500", "10", "Channel width: 500 is refused, it must be at most 100. The value stays 10."},
        {"1e8", "10", "Channel width: 1e8 is refused, it must be at most 100. The value stays 10."},
        {"-5", "10", "Channel width: -5 is refused, it must be at least 0.1. The value stays 10."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        // Each case starts again from 10, the value that a refusal must bring back.
        edit->SetText("10");
        edit->LineEdit()->setFocus();
        // Selecting and deleting clears the field even in the case that types nothing.
        QTest::keyClick(edit->LineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit->LineEdit(), Qt::Key_Delete);
        QTest::keyClicks(edit->LineEdit(), c.Typed);
        EXPECT_EQ(edit->Text(), QString::fromLatin1(c.Typed)); // not judged while the edit has the focus
        // Leaving the edit is what triggers the judgement, so the shown text and the refusal are
        // read only after this.
        other->setFocus();
        EXPECT_EQ(edit->Text(), c.Shown);
        // Accepted text also clears the refusal left by the case before it.
        EXPECT_EQ(edit->Refusal(), QString::fromLatin1(c.Refusal));
    }
}

TEST_F(NumericEditWidget, EscRestoresTheValueOnEntryAndEnterMovesToTheUpDown)
{
    edit->SetText("10.0");
    edit->LineEdit()->setFocus();
    QTest::keyClick(edit->LineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit->LineEdit(), "55");
    QTest::keyClick(edit->LineEdit(), Qt::Key_Escape);
    // The value on entry comes back in the rule's format, hence 10 and not the 10.0 that was set.
    EXPECT_EQ(edit->Text(), "10");
    EXPECT_TRUE(edit->UpDown()->hasFocus());

    edit->LineEdit()->setFocus();
    QTest::keyClick(edit->LineEdit(), Qt::Key_PageUp);
    QTest::keyClick(edit->LineEdit(), Qt::Key_Up);
    // Page Up adds the page step of 1 and Up the step of 0.1 to the restored 10.
    EXPECT_EQ(edit->Text(), "11.1");
    QTest::keyClick(edit->LineEdit(), Qt::Key_Return);
    EXPECT_TRUE(edit->UpDown()->hasFocus());
}

TEST_F(NumericEditWidget, UpDownButtonsStepWithinBoundsThatFollowAnotherEdit)
{
    double upper = 10.3;
    // The bound is asked from the function and takes the place of the rule's 100.
    edit->SetMaxFunction([&] { return upper; });
    edit->SetText("10");
    edit->UpButton()->click();
    EXPECT_TRUE(edit->LineEdit()->hasFocus());
    EXPECT_EQ(edit->Text(), "10.1");
    edit->UpButton()->click();
    edit->UpButton()->click();
    edit->UpButton()->click();
    // The four clicks give 10.1, 10.2, 10.3 and again 10.3, as the last one meets the bound.
    EXPECT_EQ(edit->Text(), "10.3");
    edit->DownButton()->click();
    EXPECT_EQ(edit->Text(), "10.2");
}

} // namespace
