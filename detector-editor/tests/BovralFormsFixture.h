/*
 * Gives window tests a live main form on databases of their own. The constructor sets up the
 * folder, Start builds the session and then the form on it, and Type enters text through key
 * events ending with Return. Folder, language and recorder last for the whole test, while session
 * and form can be replaced by TearDown and another Start.
 */
#pragma once
// The editor's main form over a program folder with the example databases, for the window tests:
// started with a command line and a language, with messages recorded and answered.

#include "BovralMainForm.h"
#include "BovralValueEdit.h"
#include "MessageBox.h"
#include "ProgramTestFolder.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace bovral::test {

using SuiteSchema::TSuiteBase;

template <typename T> T* Child(QWidget* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

class BovralForms : public ::testing::Test
{
protected:
    BovralForms() : folder({TBovralDatabases::Order.begin(), TBovralDatabases::Order.end()}) {}
    void Start(const QStringList& arguments, TLanguage lang = TLanguage::Russian)
    {
        language.SetLanguage(lang);
        // Call TearDown before a second Start, or this assignment destroys the session under a
        // form still using it.
        session = std::make_unique<TBovralSession>(folder.Path(), arguments, language);
        ASSERT_TRUE(session->Create());
        form = std::make_unique<TBovralMainForm>(*session, folder.File("Bovral.ini"));
        form->show();
        form->FirstActivation();
        QCoreApplication::processEvents();
    }
    void Type(const char* edit, const QString& text)
    {
        auto* e = Child<TValueEdit>(form.get(), edit);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    void TearDown() override
    {
        // The form goes first because it works on the session.
        form.reset();
        session.reset();
    }
    TProgramTestFolder folder;
    TBovralLanguage language;
    TMessageRecorder recorder;
    std::unique_ptr<TBovralSession> session;
    std::unique_ptr<TBovralMainForm> form;
};

} // namespace bovral::test
