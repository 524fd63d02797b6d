#include "MessageBox.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(MessageBox, HeadlessAnswersNoOrCancel)
{
    const struct {
        TMsgButtons buttons;
        TMsgButton answer;
    } cases[] = {{mbYesNo, mbNo}, {mbYesNoCancel, mbNo}, {mbOkCancel, mbCancel}, {mbOk, mbOk},
                 {mbAbort | mbRetry | mbIgnore, mbAbort}, {mbNone, mbOk}};
    for (const auto& c : cases)
        EXPECT_EQ(HeadlessAnswer(c.buttons), c.answer) << c.buttons;
    EXPECT_FALSE(MessageBox::Confirm("Lumenar: Question", "Delete?")); // no handler installed
}

TEST(MessageBox, RecorderKeepsMessagesAndGivesScriptedAnswers)
{
    TMessageRecorder recorder;
    recorder.Answer(mbYes);
    EXPECT_TRUE(MessageBox::Confirm("Connection", "Retry?"));
    MessageBox::Error("Lumenar: Error", "Error connection to Materials.mdb database");
    EXPECT_EQ(MessageBox::Question("Q", "Save?", mbYesNoCancel), mbNo); // script used up: headless
    ASSERT_EQ(recorder.Messages().size(), 3u);
    EXPECT_EQ(recorder.Messages()[1].Kind, TMsgKind::Error);
    EXPECT_EQ(recorder.Messages()[1].Caption, "Lumenar: Error");
    EXPECT_EQ(recorder.Texts(), QStringList({"Retry?", "Error connection to Materials.mdb database", "Save?"}));

    recorder.Answer(mbRetry);
    EXPECT_THROW(MessageBox::Confirm("C", "Yes or no?"), std::logic_error); // Retry not offered
}

TEST(MessageBox, RecordersNestAndRestoreTheHandler)
{
    IMessageHandler* before = MessageBox::Handler();
    {
        TMessageRecorder outer;
        {
            TMessageRecorder inner;
            MessageBox::Information("I", "inner");
            EXPECT_EQ(inner.Messages().size(), 1u);
        }
        MessageBox::Warning("W", "outer");
        EXPECT_EQ(outer.Texts(), QStringList({"outer"}));
    }
    EXPECT_EQ(MessageBox::Handler(), before);
}

} // namespace
